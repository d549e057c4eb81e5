#pragma once
// Receives the tunnel proxy's statistics datagrams on the loopback address and hands each valid one on.

#include "app/api/vpn/statdata.h"

#include <QObject>

#include <functional>

class QNetworkDatagram;
class QUdpSocket;

namespace larkvale {

class StatReceiver : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const Statdata &)>;

    static constexpr quint16 defaultPort = 1090;

    StatReceiver(Callback callback, quint16 port = defaultPort, QObject *parent = nullptr);

    // Binds 127.0.0.1:port for this socket alone, so no other process can share the port to read or answer in our
    // place. False when the port is taken: no statistics then, nothing else.
    bool start();
    bool isBound() const;
    quint16 port() const { return m_port; }

    // The token of the current open: only datagrams carrying it as "token" are delivered; none before it is set.
    void setToken(const QByteArray &token) { m_token = token; }

    // Read per turn of the event loop, so a flood cannot hold the loop; the rest waits for the next turn.
    static constexpr int maxDatagramsPerTurn = 32;
    // A report is some hundred bytes; anything longer is cut here and then fails to parse, cheaply.
    static constexpr qint64 maxDatagramSize = 2048;

private:
    void readPending();
    void deliver(const QNetworkDatagram &datagram);

    Callback m_callback;
    quint16 m_port;
    QUdpSocket *m_socket = nullptr;
    QByteArray m_token;
    bool m_continueQueued = false;
};

} // namespace larkvale
