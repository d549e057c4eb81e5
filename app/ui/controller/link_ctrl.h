#pragma once
// Connects and disconnects the tunnel, and holds what the link page shows: status, node, mode, adapter, traffic
// and today's free allowance.

#include "app/api/http/model/acl_config.h"
#include "app/api/http/model/node_link.h"
#include "app/api/vpn/link_status.h"
#include "app/api/vpn/network_adapter.h"
#include "app/api/vpn/statdata.h"
#include "app/ui/controller/link_watch.h"
#include "platform/state/controller.h"
#include "platform/state/load_state.h"
#include "platform/state/observable.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace larkvale {

namespace os {
class NetworkWatch;
class ResumeWatch;
} // namespace os

class AppService;
class LinkCheck;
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
    // Proves that traffic passes once the tunnel is open. Null: an opened tunnel is taken at its word.
    std::shared_ptr<LinkCheck> linkCheck;
    // When the machine wakes or its network changes, the tunnel is checked at once. Null: not watched.
    std::shared_ptr<os::ResumeWatch> resumeWatch;
    std::shared_ptr<os::NetworkWatch> networkWatch;
    LinkWatchTimes watchTimes;
    // Connect-on-start waits for releaseConnectOnStart() as well.
    bool holdConnectOnStart = false;
    // The pause before reconnect attempt n (from 1). Empty: reconnectDelay().
    std::function<std::chrono::milliseconds(int attempt)> reconnectDelay;
};

// What is known of the tunnel beyond the host's status: whether traffic passes, and the healing.
enum class LinkHealth {
    Idle,         // not opened, or not wanted
    Checking,     // opened, the first check runs
    Passing,      // traffic passes; watched
    NoTraffic,    // opened, but a check failed; the first reconnect is due
    Reconnecting, // closing and opening again until traffic passes, or the user stops it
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
    // The connect button: closes an open tunnel or starts opening a closed one; stops a reconnect or a check at once;
    // ignored in any other status.
    void touchVpn();
    // The connect sequence up to "open"; every failure ends in the error path, so it never fails itself.
    QCoro::Task<void> _openVpn();
    void _updateStatus(LinkStatus value);
    void registerEvent();

    // True while the free-time countdown runs.
    bool countdownActive() const { return m_countdown != nullptr; }

    // 2 s, 4 s, 8 s … at most 60 s.
    static std::chrono::milliseconds backoff(int attempt);
    // What the connect button shows: "opening" until traffic is proven to pass, "opened" while healing (a press
    // stops it), otherwise the status.
    LinkStatus shownStatus() const;
    // Whether the passive watch runs now.
    bool watching() const { return m_watch.watching(); }
    // The tunnel is open and traffic was seen to pass through it.
    bool trafficPasses() const
    {
        return health.value() == LinkHealth::Passing && linkStatus.value() == LinkStatus::Opened;
    }
    // "idle", "checking", "passing", "no traffic", "reconnecting": for the log and the diagnostics report.
    static const char *healthName(LinkHealth health);
    // The tunnel's changes of state ("12:00:01 opened/checking"), oldest first; the last 100.
    QStringList history() const { return m_history; }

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
    state::Observable<LinkHealth> health{LinkHealth::Idle};
    // The reconnect attempt under way or due next; 0 when none.
    state::Observable<int> reconnectAttempt{0};

    // Lets a held connect-on-start go (see LinkCtrlOptions::holdConnectOnStart).
    void releaseConnectOnStart();

private:
    void onNodeChanged(const api::NodeLink &node);
    // The setting "connect on start": once the first status and the stored node are known.
    void connectOnStart();
    void onModeChanged(const api::AclConfig &mode);
    QCoro::Task<void> fetchDefaultNode();
    QCoro::Task<void> measureStoredNode(api::NodeLink node);
    void startCountdown(const QDateTime &expiry);
    void countdownTick(const QDateTime &expiry);
    void stopCountdown();
    void failOpen(std::exception_ptr error);
    QDateTime now() const;

    // Healing (link_ctrl_heal.cpp).
    // Before the status becomes "opened", so nothing shows "connected" for a moment; true when a check must run.
    bool beforeOpened();
    // Before and after the status follows the host away from "opened".
    void beforeLeftOpen(LinkStatus status);
    bool endedUnasked(LinkStatus status) const;
    void onLeftOpen(LinkStatus status);
    void startCheck(const char *why);
    QCoro::Task<void> verify(quint64 run);
    void scheduleAttempt(int attempt, std::chrono::milliseconds delay);
    // The attempt after the one that just failed (the first when none was in flight), after its pause.
    void scheduleNextAttempt();
    // Traffic passes: no attempt is due any more.
    void settlePassing();
    void attempt();
    void stopHealing(LinkHealth to);
    void onSystemChange(const char *what);
    QCoro::Task<void> recheckAdapter(QString why);
    bool healing() const;

    Options m_options;
    AppService *m_app;
    VpnApi *m_vpnApi;
    UpdateCtrl *m_updateCtrl;
    SpeedTest *m_speedTest;
    std::unique_ptr<CountdownTimer> m_countdown;
    quint64 m_statusEvents = 0; // status events so far: an answer about an older one comes too late
    // Only the latest free-time refresh may change the text: an older answer that arrives late is stale.
    std::uint64_t m_freeTimeCall = 0;

    LinkWatch m_watch;
    QTimer m_attemptTimer;
    // Up: the user asked for the tunnel (or one was found open) and has not asked to end it.
    enum class Want { Unknown, Up, Down };
    Want m_want = Want::Unknown;
    // The reconnect attempt in flight; 0 when none.
    int m_attempt = 0;
    // The tunnel reached "opened" since the user asked: only then does an unasked end heal.
    bool m_reachedOpen = false;
    // "open" went to the host for the current attempt: from then a stop must ask the host to close.
    bool m_openSent = false;
    // A close the healing asked for: its "closed" opens again.
    bool m_healClose = false;
    quint64 m_checkRun = 0; // only the latest check's answer counts
    QString m_sessionKey;   // a new one means a sign-in or sign-out, which ends the tunnel on purpose
    QStringList m_history;
    std::optional<LinkStatus> m_firstStatus;
    bool m_storedNodeReady = false;
    bool m_connectOnStartDone = false;
    bool m_connectOnStartHeld = false;
    // The proxy's source address of the open tunnel; a different Internet adapter later needs a reopen.
    QString m_boundAddress;
};

} // namespace larkvale
