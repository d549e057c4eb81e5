#pragma once
// The application's start: platform information, settings store, update controller, then the application object.

#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/app_service.h"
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
    WelcomeCtrl::Options welcome;
    // Started apart, `analyticsDelayMs` after launch. The client collects no usage data: by default nothing runs;
    // a distributor may plug a kit in here.
    std::function<QCoro::Task<void>()> startAnalytics;
    int analyticsDelayMs = 3000;
};

// Starts the services in order and shows the welcome screen. Fails (and builds nothing) when the platform
// information or the settings store cannot start.
QCoro::Task<void> main(StartOptions options);

} // namespace larkvale
