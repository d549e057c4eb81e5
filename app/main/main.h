#pragma once
// The application's root: every long-lived service is made here, in the order they depend on each other, handed to
// what uses it and registered, so the registry's teardown (newest first) undoes the same order.

#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/app_services.h"
#include "app/ui/controller/host_service.h"
#include "app/ui/controller/welcome_ctrl.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QWidget;

namespace larkvale {

namespace engine {
class BinaryMessenger;
}

struct StartOptions {
    // The host's end of the two channels, and the view the application draws into.
    engine::BinaryMessenger *messenger = nullptr;
    QWidget *view = nullptr;

    // Seams for tests; the defaults are the real ones.
    // The application's end of the channels; null: one made on `messenger`.
    std::unique_ptr<VpnApi> vpnApi;
    AppService::Options app;
    // The start-up check's seams (its services are filled in here).
    WelcomeCtrl::Options welcome;
    // The API host service's (its directory is the settings store's).
    SmartHostService::Options host;
    // Started apart, `analyticsDelayMs` after launch. The client collects no usage data: by default nothing runs;
    // a distributor may plug a kit in here.
    std::function<QCoro::Task<void>()> startAnalytics;
    int analyticsDelayMs = 3000;
};

// Makes the platform information, the VPN bridge, the settings store, the update controller and the tray, in that
// order, then shows the welcome screen. Fails (and builds nothing) when the platform information or the settings
// store cannot start.
QCoro::Task<void> main(StartOptions options);

// The main page's controllers, made and registered in this order when it first shows (each starts its own work:
// the default node, the first help list); one already registered is kept.
MainControllers makeMainControllers(const AppServices &services);

} // namespace larkvale
