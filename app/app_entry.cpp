// The application library's entry: the host calls it once with the channels and the view to draw into.

#include "platform/engine/app_entry.h"
#include "app/api/http/http_utils.h"
#include "app/main/app_runtime.h"
#include "app/main/main.h"
#include "app/ui/controller/bound_task.h"
#include "app/utils/log_utils.h"
#include "platform/os/rotating_log.h"

#include <QPalette>
#include <QWidget>

extern "C" int larkvale_app_main(larkvale::engine::BinaryMessenger *messenger, QWidget *view,
                                 const QStringList *arguments)
{
    using namespace larkvale;
    if (!messenger || !view || !arguments)
        return 1;
    // Loading TLS takes longer than anything else before the first request; it runs beside the start.
    api::HttpUtils::prepareTls();
    // Debug lines as the host's own: only for the one argument "-d".
    logger().setDebugEnabled(*arguments == QStringList{QStringLiteral("-d")});
    // What a diagnostics report sends: the recent lines, kept to a few MB under the user's state directory.
    logger().setFile(std::make_shared<os::RotatingLog>(os::RotatingLog::defaultDirectory(),
                                                       QStringLiteral("larkvale.log"), qint64(1) << 20));
    auto *runtime = new AppRuntime(view->window(), view);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view->setPalette(palette);
    StartOptions options;
    options.messenger = messenger;
    options.view = view;
    // A failed start leaves the window empty; the reason is in the log.
    startBound(runtime, larkvale::main(std::move(options)), on_failure::logOnly);
    return 0;
}
