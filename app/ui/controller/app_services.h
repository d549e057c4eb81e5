#pragma once
// What the application's root makes once and hands to the screens: the run's services, then the main page's
// controllers when it first shows. Nothing looks them up by itself.

namespace larkvale {

class AppService;
class DataPlanCtrl;
class HelpCtrl;
class LinkCtrl;
class NodeListCtrl;
class TrayService;
class UpdateCtrl;
class VpnApi;

struct AppServices {
    VpnApi *vpnApi = nullptr;
    AppService *app = nullptr;
    UpdateCtrl *update = nullptr;
    // Null where there is no tray (tests of single screens).
    TrayService *tray = nullptr;
};

struct MainControllers {
    LinkCtrl *link = nullptr;
    NodeListCtrl *nodeList = nullptr;
    HelpCtrl *help = nullptr;
    DataPlanCtrl *dataPlan = nullptr;
};

} // namespace larkvale
