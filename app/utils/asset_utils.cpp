/*
 * Turns a relative asset name into an absolute path by trying a list of candidate directories in
 * order until one holds the file.
 */
#include "app/utils/asset_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace larkvale {

QString AssetUtils::path(const QString &relative)
{
    // Order is priority: the first root with a match wins. An override directory lacking the file
    // doesn't end the search; the later roots are still tried.
    QStringList roots;
    if (qEnvironmentVariableIsSet("LARKVALE_ASSETS_DIR"))
        roots << qEnvironmentVariable("LARKVALE_ASSETS_DIR");
    const QString appDir = QCoreApplication::applicationDirPath();
    // Beside the host executable, beside the app library in data/, from build/bench and from build/tests/bin.
    roots << appDir + QStringLiteral("/data/assets") << appDir + QStringLiteral("/assets")
          << appDir + QStringLiteral("/../data/assets") << appDir + QStringLiteral("/../../data/assets");
    if (qEnvironmentVariableIsSet("LARKVALE_BUILD_DIR"))
        roots << qEnvironmentVariable("LARKVALE_BUILD_DIR") + QStringLiteral("/data/assets");
    for (const QString &root : roots) {
        const QString candidate = QDir(root).filePath(relative);
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    }
    return QString();
}

} // namespace larkvale
