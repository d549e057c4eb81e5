#pragma once
// Connects and disconnects the tunnel, and holds what the link page shows: status, node, mode, adapter, traffic
// and today's free allowance.

#include "app/api/http/model/acl_config.h"
#include "app/api/http/model/node_link.h"
#include "app/api/vpn/link_status.h"
#include "app/api/vpn/network_adapter.h"
#include "app/api/vpn/statdata.h"
#include "platform/state/controller.h"
#include "platform/state/load_state.h"
#include "platform/state/observable.h"

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <variant>

namespace larkvale {

class AppService;
class SpeedTest;
class UpdateCtrl;
class VpnApi;

// The free allowance's periodic one-second timer; destroying it cancels it.
class LinkCountdownTimer {
public:
    virtual ~LinkCountdownTimer() = default;
    virtual void start(std::function<void()> tick) = 0;
};

struct LinkCtrlOptions {
    // Required.
    AppService *app = nullptr;
    VpnApi *vpnApi = nullptr;
    UpdateCtrl *updateCtrl = nullptr;
    // Null: the process's one instance.
    SpeedTest *speedTest = nullptr;
    // Empty: the current time.
    std::function<QDateTime()> now;
    // Empty: a QTimer.
    std::function<std::unique_ptr<LinkCountdownTimer>()> makeCountdownTimer;
    // Shows the VIP upgrade prompt with the service's message. Empty: only logged.
    std::function<QCoro::Task<void>(QString message)> showUpgradePrompt;
    // Tells the user why a connect failed. Empty: only logged.
    std::function<void(QString message)> showNotice;
};

class LinkCtrl : public state::Controller {
    Q_OBJECT
public:
    using CountdownTimer = LinkCountdownTimer;
    using TimerFactory = std::function<std::unique_ptr<CountdownTimer>()>;
    using Options = LinkCtrlOptions;

    // The node itself is currentNode; this tells only how loading it went (never empty).
    using DefaultNodeState = state::LoadState<std::monostate>;

    static constexpr const char *expiredText = "Expired";

    // The settings store must be open: the node watcher reads and writes it.
    explicit LinkCtrl(Options options = {}, QObject *parent = nullptr);
    ~LinkCtrl() override;

    void onInit() override;
    void onClose() override;

    // The stored node right away (then measured), or the service's recommendation.
    void getDefaultNode();
    // Refreshes the free-time text for the node; fails with the request's or the date's error.
    QCoro::Task<void> getFreeNodeTime(api::NodeLink node);
    // The connect button: closes an open tunnel or starts opening a closed one; ignored in any other status.
    void touchVpn();
    // The connect sequence up to "open"; every failure ends in the error path, so it never fails itself.
    QCoro::Task<void> _openVpn();
    void _updateStatus(LinkStatus value);
    void registerEvent();

    // True while the free-time countdown runs.
    bool countdownActive() const { return m_countdown != nullptr; }

    // Other when the first query failed or the host reported something unknown.
    state::Observable<LinkStatus> linkStatus{LinkStatus::Closed};
    state::Observable<api::NodeLink> currentNode;
    state::Observable<DefaultNodeState> defaultNodeState;
    state::Observable<api::AclConfig> currentMode;
    state::Observable<NetworkAdapter> internetAdapter;
    state::Observable<Statdata> statistics;
    // While opened: only programs that use the SOCKS port are protected, not the whole machine.
    state::Observable<bool> proxyOnly{false};
    // "" (no limit applies), "Expired" (translated by the page) or the remaining "HH:mm:ss".
    state::Observable<QString> freeTime;

private:
    void onNodeChanged(const api::NodeLink &node);
    void onModeChanged(const api::AclConfig &mode);
    QCoro::Task<void> fetchDefaultNode();
    QCoro::Task<void> measureStoredNode(api::NodeLink node);
    void startCountdown(const QDateTime &expiry);
    void countdownTick(const QDateTime &expiry);
    void stopCountdown();
    void failOpen(std::exception_ptr error);
    QDateTime now() const;

    Options m_options;
    AppService *m_app;
    VpnApi *m_vpnApi;
    UpdateCtrl *m_updateCtrl;
    SpeedTest *m_speedTest;
    std::unique_ptr<CountdownTimer> m_countdown;
    quint64 m_statusEvents = 0; // status events so far: an answer about an older one comes too late
    // Only the latest free-time refresh may change the text: an older answer that arrives late is stale.
    std::uint64_t m_freeTimeCall = 0;
};

} // namespace larkvale
