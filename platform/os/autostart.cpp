/*
 * Turns start at login on and off by creating or deleting one desktop entry file, whose presence
 * is the whole state: nothing is cached, so each query looks at the disk again. Reading the state
 * and changing it both go through the same path lookup, and an empty path makes both report false.
 */
#include "platform/os/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace larkvale::os {

namespace {

// Inside a double-quoted Exec argument the desktop-entry format escapes ", `, $ and \ with a backslash; the
// file's own string escaping then doubles every backslash.
QString quotedArgument(const QString &text)
{
    QString quoted;
    for (const QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // Has to follow the loop, so that the backslashes added there are doubled too: a$b becomes
    // a\$b, then a\\$b, and a single backslash ends up as four.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}

} // namespace

Autostart::Autostart(QString name, QString executable, QString displayName)
    : m_name(std::move(name)), m_executable(std::move(executable)), m_displayName(std::move(displayName))
{
}

QString Autostart::entryPath() const
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated as if it were unset.
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return QString();
        config = QDir(home).filePath(QStringLiteral(".config"));
    }
    return QDir(config).filePath(QStringLiteral("autostart/") + m_name + QStringLiteral(".desktop"));
}

bool Autostart::enabled() const
{
    const QString path = entryPath();
    return !path.isEmpty() && QFile::exists(path);
}

QString Autostart::entryText() const
{
    QString name = m_displayName;
    // A line break would end the Name line and let the rest be read as another line of the entry.
    name.replace(u'\n', u' ');
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 --minimized\nTerminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(name, quotedArgument(m_executable));
}

bool Autostart::setEnabled(bool on) const
{
    const QString path = entryPath();
    if (path.isEmpty())
        return false;
    // Turning off what is already off counts as success.
    if (!on)
        return !QFile::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // Written to a temporary file that replaces the entry only on commit, so a failure leaves the
    // old entry in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result needs no check here: QSaveFile remembers a failed write and commit then returns
    // false.
    file.write(entryText().toUtf8());
    return file.commit();
}

} // namespace larkvale::os
