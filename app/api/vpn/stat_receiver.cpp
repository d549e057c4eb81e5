#include "app/api/vpn/stat_receiver.h"

#include "app/utils/log_utils.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <exception>

namespace larkvale {

StatReceiver::StatReceiver(Callback callback, quint16 port, QObject *parent)
    : QObject(parent), m_callback(std::move(callback)), m_port(port)
{
}

bool StatReceiver::start()
{
    if (m_socket)
        return isBound();
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress::LocalHost, m_port,
                        QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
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
    // Drain everything waiting, so a burst is not left behind until the next datagram arrives.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            continue;
        try {
            const Statdata data = Statdata::fromDatagram(datagram.data());
            m_callback(data);
            logger().d(QStringLiteral("Datagram from ") + datagram.senderAddress().toString() + u':' +
                       QString::number(datagram.senderPort()));
        } catch (const std::exception &e) {
            // Only this datagram is lost; the receiver goes on with the next.
            logger().d(QStringLiteral("stat datagram dropped: ") + QString::fromUtf8(e.what()));
        }
    }
}

} // namespace larkvale
