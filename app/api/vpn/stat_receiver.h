#pragma once
// Receives the tunnel proxy's statistics datagrams on the loopback address and hands each valid one on.

#include "app/api/vpn/statdata.h"

#include <QObject>

#include <functional>

class QUdpSocket;

namespace larkvale {

class StatReceiver : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const Statdata &)>;

    static constexpr quint16 defaultPort = 1090;

    StatReceiver(Callback callback, quint16 port = defaultPort, QObject *parent = nullptr);

    // Binds 127.0.0.1:port with address reuse. False when the port is taken: no statistics then, nothing else.
    bool start();
    bool isBound() const;
    quint16 port() const { return m_port; }

private:
    void readPending();

    Callback m_callback;
    quint16 m_port;
    QUdpSocket *m_socket = nullptr;
};

} // namespace larkvale
