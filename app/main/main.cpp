#include "app/main/main.h"

#include "app/api/vpn/vpn_api.h"
#include "app/config/platform_config.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/update_ctrl.h"
#include "app/ui/desktop/main/main_app.h"
#include "app/ui/widget/upgrade_dialog.h"
#include "app/utils/log_utils.h"
#include "platform/state/service_registry.h"
#include "platform/ui/snackbar.h"
#include "platform/ui/translator.h"
#include "platform/ui/window_manager.h"

#include <QTimer>
#include <QWidget>

#include <stdexcept>

namespace larkvale {

namespace {

QCoro::Task<void> runAnalytics(std::function<QCoro::Task<void>()> start)
{
    try {
        co_await start();
    } catch (...) {
        logger().e(QStringLiteral("Failed to initialize Firebase: ") + failureText(std::current_exception()));
    }
}

} // namespace

QCoro::Task<void> main(StartOptions options)
{
    if (!options.view)
        throw std::invalid_argument("the application needs a view to draw into");
    QWidget *view = options.view;
    // The host's window keeps its size, place and title; the facility only watches it.
    ui::WindowManager::instance().ensureInitialized(view->window());
    if (options.startAnalytics) {
        QTimer::singleShot(options.analyticsDelayMs, view, [start = options.startAnalytics, view] {
            startBound(view, runAnalytics(start), on_failure::logOnly);
        });
    }

    co_await PlatformConfig::instance().init();
    auto *vpnApi = state::ServiceRegistry::put<VpnApi>(options.vpnApi ? std::move(options.vpnApi)
                                                                   : std::make_unique<VpnApi>(options.messenger));
    if (!options.app.onSettingsNotSaved) {
        options.app.onSettingsNotSaved = [] {
            ui::Snackbar::show(ui::tr(QStringLiteral("Tips")), ui::tr(QStringLiteral("Settings could not be saved")));
        };
    }
    auto *app = state::ServiceRegistry::put(std::make_unique<AppService>(vpnApi, options.app));
    co_await app->init();
    // The loading overlay's busy indicator is the ring of platform/ui/ring_spinner: nothing to choose here.
    UpdateCtrl::Options update;
    update.showUpgradeDialog = [](api::VersionInfo current, api::VersionInfo latest) {
        return UpgradeDialog::show(std::move(current), std::move(latest));
    };
    state::ServiceRegistry::put(std::make_unique<UpdateCtrl>(std::move(update)));
    runDesktop(view, std::move(options.welcome));
}

} // namespace larkvale
