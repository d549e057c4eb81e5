/*
 * Carries calls to the native side over a method channel and fans its events out to subscribers.
 * Each call awaits invokeMethod() and catches PlatformException alone, so other failures travel on
 * to the caller. Statuses arrive as channel strings, are parsed and go through m_statusEvents;
 * statistics come from a StatReceiver and go through m_statEvents. Both sources are started by the
 * first subscription and shared by later ones.
 */
#include "app/api/vpn/vpn_api.h"

#include "app/api/vpn/stat_receiver.h"
#include "app/utils/app_settings.h"
#include "app/utils/log_utils.h"
#include "platform/engine/event_channel.h"
#include "platform/engine/method_channel.h"
#include "platform/engine/platform_exception.h"

#include <QTimer>

#include <stdexcept>
#include <string>

namespace larkvale {

namespace {

// A result that must be a string; anything else is the caller's problem, not a native failure.
QString requireString(const engine::EncodableValue &value, const char *method)
{
    // Checked before std::get, so a wrong type is reported with the method's name and the value
    // itself.
    if (!value.isString())
        throw std::runtime_error(std::string(method) + ": result is not a string but " + value.toDebugString());
    return QString::fromStdString(std::get<std::string>(value));
}

QString describe(const engine::PlatformException &e)
{
    return QString::fromStdString(e.what());
}

// What the native side answered, for the log; never the arguments (the config carries the server password).
QString replyText(const engine::EncodableValue &value)
{
    return value.isString() ? QString::fromStdString(std::get<std::string>(value))
                            : QString::fromStdString(value.toDebugString());
}

} // namespace

VpnApi::VpnApi(engine::BinaryMessenger *messenger, QObject *parent)
    : state::Controller(parent),
      m_channel(std::make_unique<engine::MethodChannel>(messenger, QString::fromLatin1(methodChannelName))),
      m_events(std::make_unique<engine::EventChannel>(messenger, QString::fromLatin1(eventChannelName))),
      m_probeHost(appSettings().value(QString::fromLatin1(setting_keys::probeHost))),
      m_probePort(static_cast<quint16>(appSettings().intValue(QString::fromLatin1(setting_keys::probePort), 443))),
      m_statPort(StatReceiver::defaultPort)
{
}

VpnApi::~VpnApi()
{
    // The channel would otherwise keep delivering to a dead object.
    if (m_listening)
        m_events->cancel();
}

QCoro::Task<LinkStatus> VpnApi::status()
{
    engine::EncodableValue value;
    try {
        value = co_await m_channel->invokeMethod(QStringLiteral("status"));
    } catch (const engine::PlatformException &e) {
        logger().e(QStringLiteral("status: ") + describe(e));
        co_return LinkStatus::Other;
    }
    // Stands after the try block: a non-string answer reaches the caller as std::runtime_error and
    // is not turned into Other.
    const QString text = requireString(value, "status");
    // The text is logged because the returned Other no longer tells what the native side said.
    if (parseLinkStatus(text) == LinkStatus::Other)
        logger().w(QStringLiteral("status: ") + text);
    co_return parseLinkStatus(text);
}

// Just the exact text "adapter" gives true. Another string or a native error gives false, while a
// non-string answer throws.
QCoro::Task<bool> VpnApi::protectsWholeMachine()
{
    engine::EncodableValue value;
    try {
        value = co_await m_channel->invokeMethod(QStringLiteral("scope"));
    } catch (const engine::PlatformException &e) {
        logger().e(QStringLiteral("scope: ") + describe(e));
        co_return false;
    }
    // Never more protection than the host vouches for.
    co_return requireString(value, "scope") == QLatin1String("adapter");
}

QCoro::Task<void> VpnApi::open(QString config)
{
    // Built before the co_await: g++ 12 mis-compiles braced initialisers inside it.
    engine::EncodableMap arguments;
    arguments.emplace_back(std::string("config"), engine::EncodableValue(config));
    try {
        // The map is moved into the call, so arguments must not be read after this line. A native
        // error ends in the log and the task still completes normally, so completion does not mean
        // that the tunnel is up.
        const auto value = co_await m_channel->invokeMethod(QStringLiteral("open"), std::move(arguments));
        logger().i(QStringLiteral("open: ") + replyText(value));
    } catch (const engine::PlatformException &e) {
        logger().i(QStringLiteral("open: ") + describe(e));
    }
}

QCoro::Task<void> VpnApi::close()
{
    try {
        const auto value = co_await m_channel->invokeMethod(QStringLiteral("close"));
        logger().i(QStringLiteral("close: ") + replyText(value));
    } catch (const engine::PlatformException &e) {
        logger().i(QStringLiteral("close: ") + describe(e));
    }
}

QCoro::Task<QString> VpnApi::getTimeZone()
{
    engine::EncodableValue value;
    try {
        value = co_await m_channel->invokeMethod(QStringLiteral("get_time_zone"));
    } catch (const engine::PlatformException &e) {
        logger().e(QStringLiteral("get_time_zone: ") + describe(e));
        // The native detail stays in the log; the caller sees just this fixed text. Returning an
        // empty name instead would look like a valid answer.
        throw std::runtime_error("error");
    }
    co_return requireString(value, "get_time_zone");
}

QCoro::Task<void> VpnApi::exitApp(bool back)
{
    engine::EncodableMap arguments;
    arguments.emplace_back(std::string("back"), engine::EncodableValue(back));
    try {
        // The answer is discarded, and a native error is logged without reaching the caller.
        co_await m_channel->invokeMethod(QStringLiteral("exit_app"), std::move(arguments));
    } catch (const engine::PlatformException &e) {
        logger().e(QStringLiteral("exit_app: ") + describe(e));
    }
}

void VpnApi::registerStatusNotify(QObject *context, std::function<void(const LinkStatus &)> callback)
{
    // Subscribed before listening starts, so an event delivered at once already finds this
    // callback.
    m_statusEvents.watch(context, std::move(callback));
    // One listening on the channel, shared by every subscriber, as a broadcast stream would be.
    if (m_listening)
        return;
    // Set before listen(), so a registration made during that call would not start a second
    // listening. The destructor also relies on this flag to know whether to cancel, which matters
    // because the handler below captures this.
    m_listening = true;
    m_events->listen(
        [this](const engine::EncodableValue &event) {
            // Statuses are strings; anything else is not a status and must not take the event loop down.
            if (!event.isString()) {
                logger().w(QStringLiteral("status event ignored: ") + QString::fromStdString(event.toDebugString()));
                return;
            }
            const QString text = QString::fromStdString(std::get<std::string>(event));
            const LinkStatus status = parseLinkStatus(text);
            if (status == LinkStatus::Other)
                logger().w(QStringLiteral("status event: ") + text);
            // An unrecognised text is passed on as Other after the warning, so subscribers hear of
            // every string event.
            m_statusEvents.notify(status);
        },
        [](const engine::PlatformException &e) {
            logger().e(QStringLiteral("status stream: ") + QString::fromStdString(e.what()));
        });
}

void VpnApi::registerStatNotify(QObject *context, std::function<void(const Statdata &)> callback)
{
    m_statEvents.watch(context, std::move(callback));
    if (m_statReceiver)
        return;
    // The receiver is a child of this object and goes with it, which is why the callback may
    // capture this. The port is read here once: setStatPort() has no effect after the first
    // subscription.
    m_statReceiver = new StatReceiver([this](const Statdata &data) { m_statEvents.notify(data); }, m_statPort, this);
    // Hands over a token that was set before the receiver existed; later ones arrive through
    // setStatToken().
    m_statReceiver->setToken(m_statToken.toUtf8());
    // Bound right after the current event, so the caller returns at once.
    QTimer::singleShot(0, m_statReceiver, [receiver = m_statReceiver] { receiver->start(); });
}

void VpnApi::setStatToken(const QString &token)
{
    // Kept even while there is no receiver, so the token may be set before or after the first
    // subscription. A new token replaces the old one at once, and reports still carrying the old
    // one are then dropped.
    m_statToken = token;
    if (m_statReceiver)
        m_statReceiver->setToken(token.toUtf8());
}

} // namespace larkvale
