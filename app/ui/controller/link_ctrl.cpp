/*
 * Drives the tunnel from the connect button to the native bridge and publishes the state the page
 * shows. A press sets the wanted state and starts a connect sequence that updates rule files,
 * fetches the tunnel parameters, picks the adapter and sends "open"; the bridge's status events
 * then decide what is shown. Choosing a node selects its routing mode, and both choices are
 * stored. Work that suspends checks afterwards that the controller still exists, and counters or
 * the current status discard answers that arrive too late. Failures end in one place, which either
 * schedules another reconnect or tells the user.
 */
#include "app/ui/controller/link_ctrl.h"

#include "app/api/http/http_utils.h"
#include "app/api/http/model/service_code.h"
#include "app/api/http/node_helper.h"
#include "app/api/http/resp_simple_error.h"
#include "app/api/vpn/speed_test.h"
#include "app/api/vpn/ssr_config.h"
#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/default_node_store.h"
#include "app/ui/controller/update_ctrl.h"
#include "app/utils/date_utils.h"
#include "app/utils/log_utils.h"
#include "platform/os/network_watch.h"
#include "platform/os/resume_watch.h"
#include "platform/state/required.h"
#include "platform/ui/translator.h"

#include <QDir>
#include <QPointer>
#include <QRandomGenerator>
#include <QTime>
#include <QTimer>

#include <stdexcept>
#include <string>

namespace larkvale {

namespace {

// The default one-second countdown. The object owns its QTimer by raw pointer because the timer
// has to be released with deleteLater instead of a direct delete.
class QtCountdownTimer : public LinkCtrl::CountdownTimer {
public:
    QtCountdownTimer() : m_timer(new QTimer()) { m_timer->setInterval(1000); }
    ~QtCountdownTimer() override
    {
        // The tick that ends the countdown runs inside the timer's own signal.
        m_timer->stop();
        m_timer->deleteLater();
    }
    void start(std::function<void()> tick) override
    {
        // The callback lives in the timer's own connection, so it goes away together with the
        // timer.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(tick));
        m_timer->start();
    }

private:
    QTimer *m_timer;
};

// Whole hours, not hours of a day: a long allowance must not read as a short one.
QString countdownText(qint64 seconds)
{
    // The hours are padded to two digits but not wrapped at 24: 93784 seconds gives 26 hours, 1563
    // % 60 = 3 minutes and 4 seconds, so "26:03:04".
    const QChar zero(u'0');
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, zero)
        .arg((seconds / 60) % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero);
}

QString jsonText(const nlohmann::ordered_json &json)
{
    return QString::fromStdString(json.dump());
}

// Turns a missing tunnel parameter into an exception that names it. The result refers into the
// optional, so it is valid only as long as that optional lives and keeps its value.
template<typename T> const T &need(const std::optional<T> &value, const char *key)
{
    if (!value)
        throw std::runtime_error(std::string("tunnel parameters lack ") + key);
    return *value;
}

// The name is later joined to the rules directory, so it has to pass isRuleFileName first. A
// missing name is tested as an empty string.
QString plainFileName(const std::optional<QString> &name)
{
    const QString text = name.value_or(QString());
    if (!UpdateCtrl::isRuleFileName(text))
        throw std::runtime_error("unusable rule file name \"" + text.toStdString() + "\"");
    return text;
}

// 16 bytes from the system's generator as 32 hex digits.
QString randomToken()
{
    QByteArray bytes(16, Qt::Uninitialized);
    // The generator fills 32-bit words, so the count is 16 / 4 = 4; passing the byte count would
    // write past the array.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// The order in the body matters: the options get their defaults first, then the bridge's
// notifications are registered, and after that the first status is requested.
LinkCtrl::LinkCtrl(Options options, QObject *parent)
    : state::Controller(parent), m_options(std::move(options)),
      m_app(state::required(m_options.app, "LinkCtrl", "the settings store")),
      m_vpnApi(state::required(m_options.vpnApi, "LinkCtrl", "the VPN bridge")),
      m_updateCtrl(state::required(m_options.updateCtrl, "LinkCtrl", "the update controller")),
      m_speedTest(m_options.speedTest ? m_options.speedTest : &SpeedTest::instance()),
      m_watch(
          m_options.watchTimes, [this](const char *why) { startCheck(why); }, this)
{
    m_connectOnStartHeld = m_options.holdConnectOnStart;
    if (!m_options.makeCountdownTimer)
        m_options.makeCountdownTimer = [] { return std::make_unique<QtCountdownTimer>(); };
    if (!m_options.reconnectDelay)
        m_options.reconnectDelay = &LinkCtrl::backoff;
    m_attemptTimer.setSingleShot(true);
    connect(&m_attemptTimer, &QTimer::timeout, this, [this] { attempt(); });
    if (m_options.resumeWatch)
        connect(m_options.resumeWatch.get(), &os::ResumeWatch::resumed, this,
                [this] { onSystemChange("resumed from sleep"); });
    if (m_options.networkWatch)
        connect(m_options.networkWatch.get(), &os::NetworkWatch::changed, this,
                [this] { onSystemChange("the network changed"); });

    // Registered before the status query, so a change that happens while the query is pending is
    // not missed.
    registerEvent();
    startBound(
        this, m_vpnApi->status(),
        [this](LinkStatus status) {
            // The first answer takes the same path as a notification, so a tunnel found open at
            // start is handled like one that has just opened. Connect-on-start is tried afterwards
            // because it reads both m_firstStatus and linkStatus.
            _updateStatus(status);
            m_firstStatus = status;
            connectOnStart();
        },
        on_failure::logOnly);
    // Signing in or out closes the tunnel on purpose: that end is asked for, and nothing reconnects it.
    m_sessionKey = m_app->session.value()._key.value_or(QString());
    m_app->session.watch(this, [this](const api::Session &session) {
        // The session can change without a new key; only a different key counts as signing in or
        // out. Dropping Want::Up here keeps the closing that follows from being taken for a lost
        // connection.
        const QString key = session._key.value_or(QString());
        if (key == m_sessionKey)
            return;
        m_sessionKey = key;
        if (m_want == Want::Up) {
            m_want = Want::Down;
            stopHealing(LinkHealth::Idle);
        }
    });
    // Runs for status and for health changes, so each entry shows the pair as it stood then.
    // Beyond 100 entries the oldest is dropped.
    const auto remember = [this] {
        m_history.append(QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) +
                         linkStatusName(linkStatus.value()) + u'/' + QString::fromLatin1(healthName(health.value())));
        if (m_history.size() > 100)
            m_history.removeFirst();
    };
    linkStatus.watch(this, [remember](const LinkStatus &) { remember(); });
    health.watch(this, [remember](const LinkHealth &) { remember(); });
    // These two watchers form a chain: a new node is saved and picks a mode, and the new mode is
    // then stored under that node's group.
    currentNode.watch(this, [this](const api::NodeLink &node) { onNodeChanged(node); });
    currentMode.watch(this, [this](const api::AclConfig &mode) { onModeChanged(mode); });
}

LinkCtrl::~LinkCtrl() = default;

void LinkCtrl::registerEvent()
{
    m_vpnApi->registerStatusNotify(this, [this](const LinkStatus &status) { _updateStatus(status); });
    m_vpnApi->registerStatNotify(this, [this](const Statdata &data) {
        statistics = data;
        // The same figures that the page shows also feed the passive watch.
        m_watch.onStatistics(data);
        logger().d(QStringLiteral("stat value: ") + jsonText(data.toJson()));
    });
}

// Selects the mode that belongs to the new node's group. With nothing stored for the group, its
// first mode is taken; with a stored id, the offered mode carrying that id. If the stored id is
// not offered, currentMode stays as it was. Errors are logged, so they do not reach whoever set
// the node.
void LinkCtrl::onNodeChanged(const api::NodeLink &node)
{
    try {
        saveDefaultNode(*m_app, node);
        if (!node.acl_group || !node.acl_group->group_id)
            throw std::runtime_error("the node has no routing-rule group");
        const QList<api::AclConfig> modes = node.acl_group->acl_config.value_or(QList<api::AclConfig>());
        const std::optional<QString> stored = m_app->readLinkMode(int(*node.acl_group->group_id));
        std::optional<api::AclConfig> chosen;
        if (!stored) {
            if (modes.isEmpty())
                throw std::runtime_error("the node's group offers no mode");
            chosen = modes.first();
        } else {
            for (const auto &mode : modes) {
                if (mode.mode && mode.mode->id == stored)
                    chosen = mode;
            }
        }
        if (!chosen)
            return;
        // An equal mode of another group must still become that group's stored choice.
        if (*chosen == currentMode.value())
            currentMode.refresh();
        else
            currentMode = *chosen;
    } catch (const std::exception &e) {
        logger().e(QStringLiteral("current node: ") + QString::fromUtf8(e.what()));
    }
}

void LinkCtrl::onModeChanged(const api::AclConfig &mode)
{
    // The group comes from the current node, so a node has to be set before its mode; otherwise
    // the choice would be filed under the previous group.
    const api::NodeLink &node = currentNode.value();
    if (!node.acl_group || !node.acl_group->group_id || !mode.mode || !mode.mode->id) {
        logger().e(QStringLiteral("current mode not stored: no group or no mode id"));
        return;
    }
    m_app->saveLinkMode(int(*node.acl_group->group_id), *mode.mode->id);
    logger().d(jsonText(mode.toJson()));
}

void LinkCtrl::onInit()
{
    getDefaultNode();
    if (internetAdapter.value().ipAddress.isEmpty()) {
        // Quietly: the search runs again on every connect.
        startBound(
            this, m_vpnApi->getInternetAdapter(), [this](NetworkAdapter adapter) { internetAdapter = adapter; },
            on_failure::logOnly);
    }
}

void LinkCtrl::onClose()
{
    stopCountdown();
}

void LinkCtrl::getDefaultNode()
{
    // The state is loading until one of two paths ends it: the stored node on the next event loop
    // turn, or the service's answer. An unreadable stored node leaves the local value empty and so
    // takes the second path.
    defaultNodeState = DefaultNodeState::loading();
    api::NodeLink stored;
    try {
        stored = readDefaultNode(*m_app);
    } catch (const std::exception &e) {
        // The service's node replaces the unreadable one once it becomes current.
        logger().e(QStringLiteral("stored default node unreadable: ") + QString::fromUtf8(e.what()));
    }
    if (stored.isEmpty()) {
        startBound(this, fetchDefaultNode(), on_failure::logOnly);
        return;
    }
    // The watchers of currentNode run after the caller has returned. With this as context, the
    // call is dropped if the controller is destroyed first.
    QTimer::singleShot(0, this, [this, stored] {
        currentNode = stored;
        defaultNodeState = DefaultNodeState::success({});
        // Set only on this path, so a node recommended by the service does not trigger
        // connect-on-start.
        m_storedNodeReady = true;
        connectOnStart();
        startBound(this, measureStoredNode(stored), on_failure::logOnly);
    });
}

QCoro::Task<void> LinkCtrl::fetchDefaultNode()
{
    QPointer<LinkCtrl> self(this);
    // Copied before the first suspension because the ping starts after one, when this object may
    // already be gone and its members must not be read.
    SpeedTest *speedTest = m_speedTest;
    api::NodeLink node;
    try {
        node = co_await api::NodeHelper().getDefaultNode();
        node.setMeasuredLatency(co_await speedTest->ping(node));
    } catch (const std::exception &e) {
        if (self) {
            logger().e(QStringLiteral("default node: ") + QString::fromUtf8(e.what()));
            defaultNodeState = DefaultNodeState::error(QStringLiteral("error"));
        }
        co_return;
    }
    if (!self)
        co_return;
    currentNode = node;
    defaultNodeState = DefaultNodeState::success({});
    startBound(this, getFreeNodeTime(node), on_failure::logOnly);
}

QCoro::Task<void> LinkCtrl::measureStoredNode(api::NodeLink node)
{
    QPointer<LinkCtrl> self(this);
    const int latency = co_await m_speedTest->ping(node);
    if (!self)
        co_return;
    node.setMeasuredLatency(latency);
    // Always told, so the page shows the latency even when the node was already current.
    currentNode.update([&node](api::NodeLink &current) { current = node; });
    startBound(this, getFreeNodeTime(node), on_failure::logOnly);
}

QCoro::Task<void> LinkCtrl::getFreeNodeTime(api::NodeLink node)
{
    // Counted before the early return, so switching to an unlimited node also invalidates a
    // request still pending for a free one. If call 1 waits while call 2 clears the text, call 1
    // finds 1 != 2 and changes nothing.
    const std::uint64_t call = ++m_freeTimeCall;
    // No limit applies to a VIP user or to a node whose node_type differs from 0, so the text is
    // emptied without asking the service.
    if (m_app->session.value().userType() == api::UserType::Vip || node.node_type != 0) {
        stopCountdown();
        freeTime = QString();
        co_return;
    }
    QPointer<LinkCtrl> self(this);
    const api::FreeNodeTime answer = co_await api::NodeHelper().getFreeNodeTime();
    if (!self)
        co_return;
    logger().i(answer.created_at.value_or(QStringLiteral("null")) + QStringLiteral(" - ") +
               answer.expired_at.value_or(QStringLiteral("null")));
    const QDateTime expiry = parseDateTime(answer.expired_at, "expired_at");
    parseDateTime(answer.created_at, "created_at");
    if (call != m_freeTimeCall)
        co_return;
    if (expiry > now()) {
        startCountdown(expiry);
    } else {
        stopCountdown();
        freeTime = QString::fromLatin1(expiredText);
    }
}

void LinkCtrl::startCountdown(const QDateTime &expiry)
{
    // Stopping first keeps a single countdown running. The new text appears with the first tick,
    // not at once.
    stopCountdown();
    m_countdown = m_options.makeCountdownTimer();
    m_countdown->start([this, expiry] { countdownTick(expiry); });
}

void LinkCtrl::countdownTick(const QDateTime &expiry)
{
    // Whole seconds, rounded down: 1999 ms left shows "00:00:01", while 999 ms gives 0 and counts
    // as expired.
    const qint64 seconds = now().msecsTo(expiry) / 1000;
    if (seconds < 1) {
        // This can destroy the callback that holds expiry, so expiry must not be read after it.
        stopCountdown();
        freeTime = QString::fromLatin1(expiredText);
        return;
    }
    freeTime = countdownText(seconds);
}

void LinkCtrl::stopCountdown()
{
    m_countdown.reset();
}

QDateTime LinkCtrl::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

void LinkCtrl::releaseConnectOnStart()
{
    m_connectOnStartHeld = false;
    connectOnStart();
}

// Called when the first status arrives, when the stored node is ready and when the hold is
// released; whichever comes last passes the first test, so their order does not matter.
void LinkCtrl::connectOnStart()
{
    // Once per run, only onto the last used node, and only when the host has no tunnel up already.
    if (m_connectOnStartDone || m_connectOnStartHeld || !m_firstStatus || !m_storedNodeReady)
        return;
    // Marked before the setting and the status are looked at: if either rules a connect out now,
    // the chance is used up for this run.
    m_connectOnStartDone = true;
    // Both statuses are tested because the tunnel may have moved on between the first answer and
    // this call.
    if (!m_app->connectOnStart() || *m_firstStatus != LinkStatus::Closed || linkStatus.value() != LinkStatus::Closed)
        return;
    logger().i(QStringLiteral("connect on start"));
    touchVpn();
}

void LinkCtrl::touchVpn()
{
    const LinkStatus status = linkStatus.value();
    // An open tunnel closes; while checking or healing a press means "stop", and it wins at once.
    if (status == LinkStatus::Opened || healing() || health.value() == LinkHealth::Checking) {
        m_want = Want::Down;
        stopHealing(LinkHealth::Idle);
        // Once "open" has been sent, the host has to be asked to close. In a pause between
        // reconnects the status is already Closed, so neither branch applies and stopping the
        // healing is enough.
        if (status == LinkStatus::Opened || (status == LinkStatus::Opening && m_openSent)) {
            linkStatus = LinkStatus::Closing;
            startBound(this, m_vpnApi->close(), on_failure::logOnly);
        } else if (status == LinkStatus::Opening) {
            // Still preparing: the attempt sees the status moved on and opens nothing.
            linkStatus = LinkStatus::Closed;
        }
        return;
    }
    if (status == LinkStatus::Closed) {
        m_want = Want::Up;
        m_reachedOpen = false;
        // Has to be set before _openVpn starts, since that sequence sends "open" only if the
        // status is still Opening at its end. It also makes a second press during an ordinary
        // first connect do nothing.
        linkStatus = LinkStatus::Opening;
        startBound(this, _openVpn(), on_failure::logOnly);
    }
}

// Prepares and sends one "open". After each suspension self is tested before a member is used
// again. Any exception on the way, from a failed download to a missing parameter, goes to
// failOpen, so nothing is sent with incomplete settings.
QCoro::Task<void> LinkCtrl::_openVpn()
{
    QPointer<LinkCtrl> self(this);
    // One attempt works on the node it started with, even if the user picks another meanwhile.
    const api::NodeLink node = currentNode.value();
    try {
        if (!node.acl_group)
            throw std::runtime_error("the node has no routing-rule group");

        const QList<api::AclConfig> outdated = co_await m_updateCtrl->checkAcls(*node.acl_group);
        if (!self)
            co_return;
        const QString rulesDir = m_updateCtrl->rulesDir();
        for (const auto &acl : outdated) {
            const QString name = plainFileName(acl.file_name);
            if (!acl.url)
                throw std::runtime_error("rule file without address");
            logger().d(QStringLiteral("Update acl: ") + name);
            // Over TLS only, bounded, and exactly the file the service announced, or the old one stays.
            api::HttpUtils::DownloadRules rules;
            rules.httpsOnly = true;
            rules.maxBytes = UpdateCtrl::kMaxRuleFileBytes;
            rules.crc32 = acl.crc32.value_or(QString());
            const bool done = co_await api::HttpUtils().downloadFile(*acl.url, QDir(rulesDir).filePath(name), rules);
            if (!self)
                co_return;
            if (!done)
                throw std::runtime_error("rule file download failed");
        }

        // Awaited inside the try block, so here a failure of the free-time request ends the
        // attempt, whereas the calls made through startBound only log it.
        co_await getFreeNodeTime(node);
        if (!self)
            co_return;

        const api::VpnConfig parameters = co_await api::NodeHelper().requestVpnConfig(node);
        if (!self)
            co_return;

        SsrConfig config;
        config.password = need(parameters.password, "password");
        config.method = need(parameters.method, "method");
        config.obfs = need(parameters.obfs, "obfs");
        config.protocol = need(parameters.protocol, "protocol");
        config.clientSettings->server = need(parameters.hostname, "hostname");
        config.clientSettings->serverPort = int(need(parameters.port, "port"));

        // Checked again because this name comes from the current mode, which need not be among the
        // outdated files handled above.
        const QString aclName = plainFileName(currentMode.value().file_name);
        config.clientSettings->aclFile = QDir::toNativeSeparators(QDir(rulesDir).filePath(aclName));

        // Asked anew for each attempt, since the network may have changed since the last one. The
        // address is kept in m_boundAddress as the one this tunnel is tied to.
        const NetworkAdapter adapter = co_await m_vpnApi->getInternetAdapter();
        if (!self)
            co_return;
        logger().d(QStringLiteral("internet ip:") + adapter.ipAddress);
        internetAdapter = adapter;
        m_boundAddress = adapter.ipAddress;
        config.clientSettings->bindIfaddress = adapter.ipAddress;

        config.overTlsSettings = parameters.over_tls_settings;

        // A stale attempt must not open a tunnel: while it prepared, the user or the native side moved the
        // status on (a close, a second attempt, a reported failure), so this one is no longer wanted.
        if (linkStatus.value() != LinkStatus::Opening) {
            logger().w(QStringLiteral("connect attempt dropped: status is now ") + linkStatusName(linkStatus.value()));
            co_return;
        }
        // Fresh per open: statistics from anything but the proxy started now are dropped.
        const QString token = randomToken();
        config.clientSettings->statToken = token;
        // The bridge and the proxy's configuration must carry the same token, and the bridge needs
        // it before the proxy can send its first statistics.
        m_vpnApi->setStatToken(token);
        // Set before the call, so a press from now on asks the host to close. The sequence does
        // not wait for the tunnel; its outcome arrives through _updateStatus.
        m_openSent = true;
        startBound(this, m_vpnApi->open(QString::fromStdString(config.toText())), on_failure::logOnly);
    } catch (...) {
        if (self)
            failOpen(std::current_exception());
    }
}

// Ends a failed attempt. The exception is thrown again to sort it by type: a service error
// supplies its own message and code, while anything else keeps the no-internet text and code 400.
// A service error without a message or code keeps those defaults too.
void LinkCtrl::failOpen(std::exception_ptr error)
{
    QString message = noInternetText();
    int code = 400;
    try {
        std::rethrow_exception(error);
    } catch (const api::RespSimpleError &e) {
        if (e.resp().message && !e.resp().message->isEmpty())
            message = *e.resp().message;
        code = e.resp().code.value_or(400);
    } catch (const std::exception &e) {
        logger().e(QStringLiteral("connect failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logger().e(QStringLiteral("connect failed"));
    }
    // Set before a further attempt is scheduled or a message is shown, so neither sees a connect
    // that is still under way.
    linkStatus = LinkStatus::Closed;
    const bool upgrade = code == api::service_code::vipRequired || code == api::service_code::freeTimeUsedUp;
    // With m_attempt 2 and the tunnel still wanted, an ordinary failure is logged and the next
    // attempt scheduled. With m_attempt 0, a first connect, the user is told. The two upgrade
    // codes end the reconnecting as well and lead to the prompt.
    if (m_attempt > 0 && m_want == Want::Up && !upgrade) {
        // A reconnect that failed tells nobody: the page already says it reconnects, and the next one follows.
        logger().w(QStringLiteral("reconnect failed: ") + message);
        scheduleNextAttempt();
        return;
    }
    m_want = Want::Down;
    stopHealing(LinkHealth::Idle);
    if (upgrade) {
        if (m_options.showUpgradePrompt)
            startBound(this, m_options.showUpgradePrompt(message), on_failure::logOnly);
        else
            logger().w(QStringLiteral("no upgrade prompt for: ") + message);
        return;
    }
    if (m_options.showNotice)
        m_options.showNotice(message);
    else
        logger().w(QStringLiteral("no notice for: ") + message);
}

void LinkCtrl::_updateStatus(LinkStatus value)
{
    // Numbers each event so that a slow answer can be matched to it. If event 5 is Opened and
    // event 6, Closed, arrives before the bridge has answered, 5 != 6 and the tunnel is not shown
    // as opened.
    const quint64 event = ++m_statusEvents;
    if (value == LinkStatus::Opened) {
        // Asked before the page shows "opened", so it never claims the whole machine for a moment; a later status
        // that arrived meanwhile wins.
        const auto opened = [this, event](bool whole) {
            if (event != m_statusEvents)
                return;
            proxyOnly = !whole;
            // Runs before linkStatus changes so that watchers of the status already find the
            // health up to date; the check itself starts once the status is Opened.
            const bool check = beforeOpened();
            linkStatus = LinkStatus::Opened;
            if (check)
                startCheck("opened");
        };
        // If the query fails, the tunnel still counts as opened but is shown as proxy-only, so the
        // page does not claim more protection than is known.
        startBound(this, m_vpnApi->protectsWholeMachine(), opened, [opened](const QString &text) {
            on_failure::logOnly(text);
            opened(false);
        });
        return;
    }
    // Called while linkStatus still holds the old value, which is gone after the next line;
    // onLeftOpen runs once the new state is in place.
    beforeLeftOpen(value);
    linkStatus = value;
    proxyOnly = false;
    // Cleared on Closed alone, so the last figures stay visible while the tunnel is closing.
    if (value == LinkStatus::Closed)
        statistics = Statdata();
    onLeftOpen(value);
}

} // namespace larkvale
