/*
 * Loads a shared library, resolves the application's entry in it and calls that entry. load() must
 * succeed before run(); a failed step leaves its reason in m_error and no entry.
 */
#include "platform/engine/app_library.h"

#include <QFileInfo>

namespace larkvale::engine {

bool AppLibrary::load(const QString &path)
{
    // Cleared first, so a failed second load cannot leave the earlier entry callable.
    m_entry = nullptr;
    if (!QFileInfo::exists(path)) {
        m_error = QStringLiteral("application library not found: %1").arg(path);
        return false;
    }
    m_library.setFileName(path);
    if (!m_library.load()) {
        m_error = QStringLiteral("cannot load the application library %1: %2").arg(path, m_library.errorString());
        return false;
    }
    m_entry = reinterpret_cast<LarkvaleAppMain>(m_library.resolve(kAppEntrySymbol));
    if (!m_entry) {
        m_error = QStringLiteral("the application library %1 has no entry %2").arg(path, QLatin1String(kAppEntrySymbol));
        return false;
    }
    m_error.clear();
    return true;
}

int AppLibrary::run(BinaryMessenger *messenger, QWidget *view, const QStringList &arguments) const
{
    // Without an entry the result is -1, which callers read as not started, since only 0 means
    // success.
    return m_entry ? m_entry(messenger, view, &arguments) : -1;
}

} // namespace larkvale::engine
