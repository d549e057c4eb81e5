#pragma once
// Opens a web address in the default browser; nothing else (no programs, no local files).

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>

namespace larkvale {

class UrlUtils {
public:
    // Never fails towards the caller: an address that is not http(s) with a host is ignored, a launcher failure
    // is logged.
    static QCoro::Task<void> openUrl(QString url);
    // Whether openUrl would hand this address to the launcher.
    static bool canOpen(const QUrl &url);

    // Test seam: the launcher (QDesktopServices::openUrl by default); pass {} to restore.
    static void setLauncher(std::function<bool(const QUrl &)> launcher);
};

} // namespace larkvale
