#include "app/main/main.h"

#include "app/api/http/http_utils.h"
#include "app/api/vpn/link_check.h"
#include "app/config/platform_config.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/data_plan_ctrl.h"
#include "app/ui/controller/help_ctrl.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/controller/tray_service.h"
#include "app/ui/controller/update_ctrl.h"
#include "app/ui/desktop/account/upgrade_vip.h"
#include "app/ui/desktop/main/main_app.h"
#include "app/ui/desktop/main/tray_menu.h"
#include "app/ui/widget/agreement_dialog.h"
#include "app/ui/widget/upgrade_dialog.h"
#include "app/utils/log_utils.h"
#include "platform/os/network_watch.h"
#include "platform/os/resume_watch.h"
#include "platform/state/service_registry.h"
#include "platform/ui/design_units.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/snackbar.h"
#include "platform/ui/translator.h"
#include "platform/ui/tray_manager.h"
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

MainControllers makeMainControllers(const AppServices &services)
{
    LinkCtrl::Options link;
    link.app = services.app;
    link.vpnApi = services.vpnApi;
    link.updateCtrl = services.update;
    // A connect started from the tray may fail while the window is away: the prompt brings the window back, and a
    // failure is also told beside the tray.
    link.showUpgradePrompt = [](QString message) {
        ui::WindowManager::instance().restore();
        return UpgradeVip::showTipsDialog(std::move(message));
    };
    link.showNotice = [app = services.app](QString message) {
        if (app->notifications() && !TrayMenu::windowSeen())
            ui::TrayManager::instance().showMessage(ui::tr(QStringLiteral("Could not connect")), message);
        ui::Snackbar::show(ui::tr(QStringLiteral("Tips")), message);
    };
    link.linkCheck = LinkCheck::fromSettings();
    link.resumeWatch = std::make_shared<os::ResumeWatch>();
    link.networkWatch = std::make_shared<os::NetworkWatch>();
    // The main page may be made before the start-up checks end; it releases this once it is shown.
    link.holdConnectOnStart = true;
    MainControllers made;
    made.link = state::ServiceRegistry::emplace<LinkCtrl>(std::move(link));
    made.nodeList = state::ServiceRegistry::emplace<NodeListCtrl>();
    made.help = state::ServiceRegistry::emplace<HelpCtrl>(services.app);
    made.dataPlan = state::ServiceRegistry::emplace<DataPlanCtrl>();
    return made;
}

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

    PlatformConfig &platform = PlatformConfig::instance();
    platform.setTopHeight([] { return ui::uh(10); });
    co_await platform.init();
    // Network pictures come through the API's client: its trust, limits and log.
    ui::ImageCache::instance().setFetcher(api::HttpUtils::imageFetcher());

    AppServices services;
    services.vpnApi = state::ServiceRegistry::put<VpnApi>(options.vpnApi ? std::move(options.vpnApi)
                                                                         : std::make_unique<VpnApi>(options.messenger));
    if (!options.app.onSettingsNotSaved) {
        options.app.onSettingsNotSaved = [] {
            ui::Snackbar::show(ui::tr(QStringLiteral("Tips")), ui::tr(QStringLiteral("Settings could not be saved")));
        };
    }
    services.app = state::ServiceRegistry::put(std::make_unique<AppService>(services.vpnApi, options.app));
    co_await services.app->init();

    UpdateCtrl::Options update;
    update.dataDir = services.app->dataDir;
    update.showUpgradeDialog = [](api::VersionInfo current, api::VersionInfo latest) {
        return UpgradeDialog::show(std::move(current), std::move(latest));
    };
    services.update = state::ServiceRegistry::put(std::make_unique<UpdateCtrl>(std::move(update)));
    // The tray's exit closes the tunnel through the same channel client as everything else.
    services.tray = state::ServiceRegistry::emplace<TrayService>(services.vpnApi);

    DesktopParts parts;
    parts.services = services;
    WelcomeCtrl::Options welcome = std::move(options.welcome);
    welcome.app = services.app;
    welcome.update = services.update;
    if (!welcome.showAgreement)
        welcome.showAgreement = [services] { return AgreementDialog::show(services.app, services.vpnApi); };
    SmartHostService::Options host = options.host;
    host.dataDir = services.app->dataDir;
    // A new host service resets the host configuration; on a retry the registry keeps the first one.
    welcome.hostService = [host] { return state::ServiceRegistry::put(std::make_unique<SmartHostService>(host)); };
    parts.makeWelcomeCtrl = [welcome](std::function<void()> openHome, std::function<void()> prepareHome) {
        WelcomeCtrl::Options o = welcome;
        o.openHome = std::move(openHome);
        // A test's own seam stays.
        if (!o.prepareHome)
            o.prepareHome = std::move(prepareHome);
        return state::ServiceRegistry::put(std::make_unique<WelcomeCtrl>(std::move(o)));
    };
    parts.makeMainControllers = [services] { return makeMainControllers(services); };
    runDesktop(view, std::move(parts));
}

} // namespace larkvale
