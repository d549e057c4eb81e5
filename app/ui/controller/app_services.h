#pragma once
// What the application's root makes once and hands to the screens: the run's services, then the main page's
// controllers when it first shows. Nothing looks them up by itself.

namespace larkvale {

class AppService;
class DataPlanCtrl;
class HelpCtrl;
class LinkCtrl;
class NodeListCtrl;
class UpdateCtrl;
class VpnApi;

struct AppServices {
    VpnApi *vpnApi = nullptr;
    AppService *app = nullptr;
    UpdateCtrl *update = nullptr;
};

struct MainControllers {
    LinkCtrl *link = nullptr;
    NodeListCtrl *nodeList = nullptr;
    HelpCtrl *help = nullptr;
    DataPlanCtrl *dataPlan = nullptr;
};

} // namespace larkvale
