#include "app/api/vpn/speed_test.h"

#include "app/utils/log_utils.h"
#include "platform/state/scope.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QObject>
#include <QSslSocket>
#include <QUdpSocket>

#include <qcoro/qcoroabstractsocket.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

namespace larkvale {

namespace {

// Turns the two ways a handshake ends into one awaitable signal, remembering an end that came early.
class HandshakeWatch : public QObject {
    Q_OBJECT
public:
    explicit HandshakeWatch(QSslSocket *socket)
    {
        connect(socket, &QAbstractSocket::connected, this, &HandshakeWatch::settled);
        connect(socket, &QSslSocket::encrypted, this, [this] { finish(true); });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this] { finish(false); });
        // Any certificate will do: this connection only times a handshake and carries no data.
        connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->ignoreSslErrors(); });
    }
    std::optional<bool> result;

signals:
    // Connected, or failed before that (a refusal comes at once).
    void settled();
    void finished(bool ok);

private:
    void finish(bool ok)
    {
        if (result)
            return;
        result = ok;
        emit settled();
        emit finished(ok);
    }
};

bool isDecimal(const QString &text)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

SpeedTest &SpeedTest::instance()
{
    // One per run, made with the scope: its ten-minute cache ends with the run (or the test).
    return state::Scope::get<SpeedTest>();
}

SpeedTest::SpeedTest(Clock clock, Limits limits)
    : m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })), m_limits(limits)
{
}

bool SpeedTest::isEcho(const QNetworkDatagram &datagram, const QHostAddress &target, int port,
                       const QByteArray &payload)
{
    return datagram.senderAddress().isEqual(target, QHostAddress::ConvertV4MappedToIPv4) &&
           datagram.senderPort() == port && datagram.data() == payload;
}

std::optional<int> SpeedTest::displayedLatency(qint64 measuredMs)
{
    if (measuredMs < 0 || measuredMs > 1000)
        return std::nullopt;
    return static_cast<int>(measuredMs / 3);
}

std::optional<std::pair<int, qint64>> SpeedTest::cached(const QString &key) const
{
    const auto it = m_cache.constFind(key);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<int> SpeedTest::ping(api::NodeLink node)
{
    if (!node.hostname)
        throw std::invalid_argument("node " + std::to_string(node.node_id.value_or(0)) + " has no hostname");
    const QString host = *node.hostname;
    const QString portText = node.speed_port.value_or(QString());
    const QString key = host + QLatin1Char(':') + portText;
    const qint64 start = m_clock();
    if (const auto hit = cached(key); hit && start - hit->second < cacheLifeMs)
        co_return hit->first;

    if (!isDecimal(portText) || portText.toInt() > 65535)
        throw std::invalid_argument("speed_port is not a port number: \"" + portText.toStdString() + "\"");
    const int port = portText.toInt();
    const auto alive = m_alive;

    for (int attempt = 0; attempt < 2; ++attempt) {
        int value = -1;
        if (node.proto_type == 2)
            value = co_await _pingHttps(host, port);
        else
            value = co_await _pingUdp(host, port);
        if (!*alive)
            co_return -1;
        logger().i(QStringLiteral("ping ") + host + QLatin1Char(' ') + QString::number(value) + QStringLiteral("ms"));
        if (const auto shown = displayedLatency(value)) {
            // Slow results are not kept, so slow nodes get measured again on every pass.
            if (*shown < 100)
                m_cache.insert(key, {*shown, m_clock()});
            co_return *shown;
        }
    }
    co_return -1;
}

QCoro::Task<int> SpeedTest::_pingUdp(QString address, int port)
{
    // Copies: this object may be gone when the echo wait ends.
    const Clock clock = m_clock;
    const Limits limits = m_limits;
    QHostAddress target;
    if (!target.setAddress(address))
        throw std::invalid_argument("udp ping needs a numeric address, got \"" + address.toStdString() + "\"");
    try {
        QUdpSocket socket;
        if (!socket.bind(QHostAddress::AnyIPv4, 0))
            throw std::runtime_error(socket.errorString().toStdString());
        // The timestamp travels in the packet; the echo counts only when it is that packet, byte for byte, from the
        // node itself, and the time is taken from our own clock (an echo's number is no input to arithmetic).
        const qint64 sentAt = clock();
        const QByteArray payload = QByteArray::number(sentAt);
        if (socket.writeDatagram(payload, target, static_cast<quint16>(port)) != payload.size())
            throw std::runtime_error(socket.errorString().toStdString());
        QElapsedTimer sent;
        sent.start();
        bool echoed = false;
        while (!echoed) {
            const qint64 left = limits.udpListenMs - sent.elapsed();
            if (left <= 0) {
                logger().i(QStringLiteral("udp ping socket closed after %1ms").arg(limits.udpListenMs));
                break;
            }
            if (!socket.hasPendingDatagrams())
                co_await qCoro(&socket, &QUdpSocket::readyRead, std::chrono::milliseconds(left));
            while (socket.hasPendingDatagrams() && !echoed) {
                const QNetworkDatagram datagram = socket.receiveDatagram(payload.size() + 1);
                echoed = isEcho(datagram, target, port, payload);
            }
        }
        socket.close();
        if (!echoed)
            co_return -1;
        co_return static_cast<int>(std::clamp<qint64>(clock() - sentAt, 0, std::numeric_limits<int>::max()));
    } catch (const std::exception &e) {
        logger().e(QStringLiteral("udp ping error ") + QString::fromStdString(e.what()));
        co_return -1;
    }
}

QCoro::Task<int> SpeedTest::_pingHttps(QString host, int port)
{
    // Copies: this object may be gone when the handshake wait ends.
    const Clock clock = m_clock;
    const Limits limits = m_limits;
    const qint64 start = clock();
    try {
        QSslSocket socket;
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        HandshakeWatch watch(&socket);
        socket.connectToHost(host, static_cast<quint16>(port));
        if (socket.state() != QAbstractSocket::ConnectedState && !watch.result)
            co_await qCoro(&watch, &HandshakeWatch::settled, std::chrono::milliseconds(limits.tcpConnectMs));
        if (socket.state() != QAbstractSocket::ConnectedState || watch.result == false) {
            throw std::runtime_error(socket.error() == QAbstractSocket::UnknownSocketError
                                         ? std::string("connection timed out")
                                         : socket.errorString().toStdString());
        }
        // The host name goes out as the server name; nothing is sent over the secured connection.
        socket.startClientEncryption();
        if (!watch.result)
            co_await qCoro(&watch, &HandshakeWatch::finished, std::chrono::milliseconds(limits.tlsHandshakeMs));
        if (!watch.result)
            throw std::runtime_error("TLS handshake timed out");
        if (!*watch.result)
            throw std::runtime_error(socket.errorString().toStdString());
        const qint64 end = clock();
        socket.abort();
        co_return static_cast<int>(static_cast<double>(end - start) / 2.0);
    } catch (const std::exception &e) {
        logger().e(QStringLiteral("Error: ") + QString::fromStdString(e.what()));
        co_return -1;
    }
}

} // namespace larkvale

#include "speed_test.moc"
