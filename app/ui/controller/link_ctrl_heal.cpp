// LinkCtrl's honest status: the check that traffic passes, the passive watch, and reconnecting until it passes again.
#include "app/api/vpn/link_check.h"
#include "app/api/vpn/vpn_api.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/link_ctrl.h"
#include "app/utils/log_utils.h"

#include <QPointer>

#include <algorithm>

namespace larkvale {

// The wait doubles with each attempt and stops growing at a minute: attempt 1 gives 2 s, attempt 5
// gives 32 s, and from attempt 6 on the 64 s is cut to 60 s. The clamp also keeps the shift in
// range, so 0 or a negative number counts as attempt 1.
std::chrono::milliseconds LinkCtrl::backoff(int attempt)
{
    const int exponent = std::clamp(attempt, 1, 6);
    return std::min<std::chrono::milliseconds>(std::chrono::seconds(1 << exponent), std::chrono::seconds(60));
}

// While healing, this reports Opened whatever linkStatus does underneath, so the closes and opens
// of a reconnect stay hidden. While Checking, an Opened tunnel is still reported as Opening,
// because traffic has not been proved yet.
LinkStatus LinkCtrl::shownStatus() const
{
    switch (health.value()) {
    case LinkHealth::NoTraffic:
    case LinkHealth::Reconnecting:
        return LinkStatus::Opened;
    case LinkHealth::Checking:
        return linkStatus.value() == LinkStatus::Opened ? LinkStatus::Opening : linkStatus.value();
    case LinkHealth::Idle:
    case LinkHealth::Passing:
        break;
    }
    return linkStatus.value();
}

const char *LinkCtrl::healthName(LinkHealth health)
{
    switch (health) {
    case LinkHealth::Idle:
        return "idle";
    case LinkHealth::Checking:
        return "checking";
    case LinkHealth::Passing:
        return "passing";
    case LinkHealth::NoTraffic:
        return "no traffic";
    case LinkHealth::Reconnecting:
        break;
    }
    return "reconnecting";
}

bool LinkCtrl::healing() const
{
    return health.value() == LinkHealth::NoTraffic || health.value() == LinkHealth::Reconnecting;
}

// Returns true only when a check is still needed before the link counts as passing. Without a link
// check there is nothing to wait for, so the link is settled as passing at once.
bool LinkCtrl::beforeOpened()
{
    // A tunnel found open is kept up like one the user opened.
    if (m_want == Want::Unknown)
        m_want = Want::Up;
    if (m_want != Want::Up)
        return false;
    m_reachedOpen = true;
    if (!m_options.linkCheck) {
        settlePassing();
        return false;
    }
    // A reconnect keeps its healing state here; Checking would make shownStatus() fall back from
    // Opened to Opening.
    if (!healing())
        health = LinkHealth::Checking;
    return true;
}

// m_healClose rules out the close that attempt() makes itself, which would otherwise look like
// another failure.
bool LinkCtrl::endedUnasked(LinkStatus status) const
{
    const bool ending = status == LinkStatus::Closing || status == LinkStatus::Closed;
    // A first open that never reached "opened" just fails, as it always did.
    return ending && m_want == Want::Up && !m_healClose && (m_reachedOpen || m_attempt > 0);
}

void LinkCtrl::beforeLeftOpen(LinkStatus status)
{
    // Told before the status changes, so the page never shows the tunnel closed for a moment.
    if (endedUnasked(status) && !healing()) {
        reconnectAttempt = 1;
        health = LinkHealth::Reconnecting;
    }
}

// The order of the tests matters: a tunnel no longer wanted comes first, then a close made for a
// reconnect, then a first open that failed, and only what remains is healed.
void LinkCtrl::onLeftOpen(LinkStatus status)
{
    m_watch.stop();
    if (status == LinkStatus::Closed)
        m_openSent = false;
    if (status == LinkStatus::Opening || status == LinkStatus::Other)
        return;
    if (m_want != Want::Up) {
        if (status == LinkStatus::Closed)
            stopHealing(LinkHealth::Idle);
        return;
    }
    if (m_healClose) {
        if (status == LinkStatus::Closed) {
            // Cleared before the new open, so that if this one ends too, endedUnasked() can see
            // it.
            m_healClose = false;
            linkStatus = LinkStatus::Opening;
            startBound(this, _openVpn(), on_failure::logOnly);
        }
        return;
    }
    if (!endedUnasked(status)) {
        if (status == LinkStatus::Closed) {
            // Dropping the wish to Down is what keeps a failed first open from being retried.
            m_want = Want::Down;
            stopHealing(LinkHealth::Idle);
        }
        return;
    }
    // A check still in flight holds the old number, so verify() will drop its result.
    ++m_checkRun;
    // An attempt already waiting finds the tunnel closed and opens it; its number stays.
    if (status == LinkStatus::Closing || m_attemptTimer.isActive())
        return;
    logger().w(QStringLiteral("the tunnel ended unasked: reconnecting"));
    health = LinkHealth::Reconnecting;
    scheduleNextAttempt();
}

void LinkCtrl::startCheck(const char *why)
{
    if (!m_options.linkCheck || linkStatus.value() != LinkStatus::Opened)
        return;
    logger().i(QStringLiteral("link check: ") + QString::fromLatin1(why));
    m_watch.stop();
    // The raised number makes this the only check whose result counts; an earlier one still
    // waiting finds a mismatch.
    startBound(this, verify(++m_checkRun), on_failure::logOnly);
}

QCoro::Task<void> LinkCtrl::verify(quint64 run)
{
    QPointer<LinkCtrl> self(this);
    const bool passed = co_await m_options.linkCheck->run();
    // The controller may be gone after the co_await, so self has to be tested before any member is
    // read. The other tests drop a result that was overtaken by a newer run, a status change or a
    // tunnel no longer wanted.
    if (!self || run != m_checkRun || linkStatus.value() != LinkStatus::Opened || m_want != Want::Up)
        co_return;
    if (passed) {
        logger().i(QStringLiteral("link check passed"));
        settlePassing();
        m_watch.start();
        co_return;
    }
    logger().w(QStringLiteral("link check failed: no traffic passes"));
    // The first failure of a tunnel that passed is told as such; a failed reconnect reconnects on.
    health = m_attempt == 0 ? LinkHealth::NoTraffic : LinkHealth::Reconnecting;
    scheduleNextAttempt();
}

// With m_attempt back at 0, the next failed check is reported as NoTraffic and numbering restarts
// at attempt 1.
void LinkCtrl::settlePassing()
{
    m_attemptTimer.stop();
    m_attempt = 0;
    reconnectAttempt = 0;
    health = LinkHealth::Passing;
}

void LinkCtrl::scheduleAttempt(int attempt, std::chrono::milliseconds delay)
{
    reconnectAttempt = attempt;
    m_attemptTimer.start(delay);
}

// m_attempt holds the attempt in progress and reconnectAttempt the one announced. If attempt 2
// fails, next is 3, m_attempt is 0 during the pause, and attempt() copies the 3 back from
// reconnectAttempt when it begins.
void LinkCtrl::scheduleNextAttempt()
{
    const int next = m_attempt + 1;
    m_attempt = 0;
    scheduleAttempt(next, m_options.reconnectDelay(next));
}

// Only a closed tunnel can be opened directly. One that is open, or whose open was already sent,
// is closed first, and onLeftOpen() opens it again once Closed arrives.
void LinkCtrl::attempt()
{
    if (m_want != Want::Up)
        return;
    m_attempt = reconnectAttempt.value();
    health = LinkHealth::Reconnecting;
    logger().i(QStringLiteral("reconnect attempt %1").arg(m_attempt));
    const LinkStatus status = linkStatus.value();
    if (status == LinkStatus::Closed) {
        linkStatus = LinkStatus::Opening;
        startBound(this, _openVpn(), on_failure::logOnly);
    } else if (status == LinkStatus::Opened || (status == LinkStatus::Opening && m_openSent)) {
        // Same node and mode: its "closed" opens again.
        m_healClose = true;
        // The flag above is raised before the status moves, since endedUnasked() reads it to tell
        // this close from an unasked one.
        linkStatus = LinkStatus::Closing;
        startBound(this, m_vpnApi->close(), on_failure::logOnly);
    } else if (status == LinkStatus::Closing) {
        // A close is already under way, so no second one is sent; the flag alone turns its end
        // into a new open.
        m_healClose = true;
    }
}

void LinkCtrl::stopHealing(LinkHealth to)
{
    m_attemptTimer.stop();
    m_watch.stop();
    m_healClose = false;
    m_attempt = 0;
    // Outdates a running check, which could otherwise overwrite the health set below.
    ++m_checkRun;
    reconnectAttempt = 0;
    health = to;
}

void LinkCtrl::onSystemChange(const char *what)
{
    if (m_want != Want::Up)
        return;
    logger().i(QString::fromLatin1(what));
    if (health.value() == LinkHealth::Passing) {
        startBound(this, recheckAdapter(QString::fromLatin1(what)), on_failure::logOnly);
    } else if (healing() && m_attemptTimer.isActive()) {
        // The network may be back: the next attempt need not wait out its pause.
        m_attemptTimer.start(0);
    }
}

// The reason is taken by value because the coroutine still needs it after the co_await, when the
// caller's text may be gone.
QCoro::Task<void> LinkCtrl::recheckAdapter(QString why)
{
    QPointer<LinkCtrl> self(this);
    NetworkAdapter adapter;
    try {
        adapter = co_await m_vpnApi->getInternetAdapter();
    } catch (const std::exception &e) {
        if (self)
            logger().w(QStringLiteral("no Internet adapter after a change: ") + QString::fromUtf8(e.what()));
    }
    // The lookup takes time, and a check failure or reconnect that began meanwhile has already
    // moved health away from Passing.
    if (!self || health.value() != LinkHealth::Passing || m_want != Want::Up)
        co_return;
    // A failed lookup leaves the address empty, which does not count as a change; the link is then
    // just checked.
    if (!adapter.ipAddress.isEmpty() && adapter.ipAddress != m_boundAddress) {
        // The proxy still sends from the old address: only a new open moves it.
        logger().i(QStringLiteral("the Internet adapter changed: reconnecting"));
        internetAdapter = adapter;
        m_watch.stop();
        ++m_checkRun;
        health = LinkHealth::Reconnecting;
        scheduleAttempt(1, std::chrono::milliseconds(0));
        co_return;
    }
    startCheck(why.toLatin1().constData());
}

} // namespace larkvale
