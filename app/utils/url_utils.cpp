#include "app/utils/url_utils.h"

#include "app/utils/log_utils.h"

#include "platform/state/scope.h"

#include <QDesktopServices>

namespace larkvale {

namespace {

// The run's launcher seam: made with the scope, so a test's launcher ends with the test.
struct LauncherSeam {
    std::function<bool(const QUrl &)> launch;
};

std::function<bool(const QUrl &)> &launcher()
{
    return state::Scope::get<LauncherSeam>().launch;
}

} // namespace

bool UrlUtils::canOpen(const QUrl &url)
{
    // Addresses come from the service; only web pages may be opened, never a program or a local file.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QCoro::Task<void> UrlUtils::openUrl(QString url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!canOpen(parsed)) {
        logger().d(QStringLiteral("not opening address with scheme \"%1\"").arg(parsed.scheme()));
        co_return;
    }
    const bool opened = launcher() ? launcher()(parsed) : QDesktopServices::openUrl(parsed);
    if (!opened)
        logger().e(QStringLiteral("launch to app store failed: ") + QStringLiteral("cannot open ") + parsed.toString());
    co_return;
}

void UrlUtils::setLauncher(std::function<bool(const QUrl &)> launcher_)
{
    launcher() = std::move(launcher_);
}

} // namespace larkvale
