/*
 * Turns loopback UDP datagrams into Statdata values for one callback. start() binds the socket and
 * connects it to readPending(), which takes a limited batch per turn and passes each valid
 * datagram to deliver(). There the text is parsed and its token compared before the figures are
 * read. No lock guards the token, so setToken() belongs on the thread that runs this object's
 * events.
 */
#include "app/api/vpn/stat_receiver.h"

#include "app/utils/log_utils.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

namespace larkvale {

namespace {

// Compares in time independent of where the texts differ.
bool sameToken(const std::string &given, const QByteArray &expected)
{
    // Equal lengths also keep the index into expected within range below.
    if (given.size() != static_cast<std::size_t>(expected.size()))
        return false;
    // Collects differing bits without stopping early: 0x61 against 0x63 leaves 0x02, which no
    // later byte can clear.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        diff |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(expected[int(i)]);
    return diff == 0;
}

} // namespace

StatReceiver::StatReceiver(Callback callback, quint16 port, QObject *parent)
    : QObject(parent), m_callback(std::move(callback)), m_port(port)
{
}

bool StatReceiver::start()
{
    // The socket stays set even after a failed bind, so a second call does not try again but
    // reports the present state.
    if (m_socket)
        return isBound();
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress::LocalHost, m_port, QUdpSocket::DontShareAddress)) {
        logger().d(QStringLiteral("stat socket bind failed: ") + m_socket->errorString());
        return false;
    }
    logger().d(m_socket->localAddress().toString() + u':' + QString::number(m_socket->localPort()));
    connect(m_socket, &QUdpSocket::readyRead, this, &StatReceiver::readPending);
    return true;
}

bool StatReceiver::isBound() const
{
    return m_socket && m_socket->state() == QAbstractSocket::BoundState;
}

void StatReceiver::readPending()
{
    // Cleared first so that this pass can queue a follow-up: 70 waiting datagrams are taken as 32,
    // 32 and 6.
    m_continueQueued = false;
    for (int i = 0; i < maxDatagramsPerTurn && m_socket->hasPendingDatagrams(); ++i) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(maxDatagramSize);
        if (datagram.isValid())
            deliver(datagram);
    }
    // What is left waits for the next turn, after the other events that came in meanwhile.
    if (m_socket->hasPendingDatagrams() && !m_continueQueued) {
        m_continueQueued = true;
        QMetaObject::invokeMethod(this, &StatReceiver::readPending, Qt::QueuedConnection);
    }
}

void StatReceiver::deliver(const QNetworkDatagram &datagram)
{
    try {
        // One character per byte, as the reports are ASCII.
        const auto json = nlohmann::ordered_json::parse(QString::fromLatin1(datagram.data()).trimmed().toStdString());
        const auto token = json.is_object() ? json.find("token") : json.end();
        // An unset token must refuse everything, or a datagram with an empty "token" would match
        // it. is_string() has to come before get_ref(), which throws on another type.
        if (m_token.isEmpty() || token == json.end() || !token->is_string() ||
            !sameToken(token->get_ref<const std::string &>(), m_token)) {
            logger().d(QStringLiteral("stat datagram dropped: not from our proxy"));
            return;
        }
        const Statdata data = Statdata::fromJson(json);
        // Still inside the try, so a std::exception from the callback is logged as a dropped
        // datagram and does not reach the event loop.
        m_callback(data);
        logger().d(QStringLiteral("Datagram from ") + datagram.senderAddress().toString() + u':' +
                   QString::number(datagram.senderPort()));
    } catch (const std::exception &e) {
        // Only this datagram is lost; the receiver goes on with the next.
        logger().d(QStringLiteral("stat datagram dropped: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace larkvale
