#pragma once
// One side of the channel link: routes encoded messages to the other side's channel handlers and carries replies back.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace larkvale::engine {

class ThreadGate;

// Answers one incoming message; callable from any thread, effective once. Dropping it unanswered sends an empty
// reply, which a method channel reads as "not implemented", so no caller waits forever.
using BinaryReply = std::function<void(const QByteArray &reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray &message, const BinaryReply &reply)>;
using BinaryReplyHandler = std::function<void(const QByteArray &reply)>;

// What a sender needs, shareable with worker threads: valid even after the messengers are gone (sends then vanish).
class MessengerRoute {
public:
    // Delivers on the other side's thread; onReply runs on this side's thread.
    void send(const QString &channel, const QByteArray &message, BinaryReplyHandler onReply = {}) const;

private:
    friend class BinaryMessenger;
    std::shared_ptr<ThreadGate> m_ownGate;
    std::shared_ptr<ThreadGate> m_peerGate;
    class BinaryMessenger *m_peer = nullptr; // touched only by work that runs through m_peerGate
};

class BinaryMessenger : public QObject {
    Q_OBJECT
public:
    explicit BinaryMessenger(QObject *parent = nullptr);
    ~BinaryMessenger() override;

    // Joins two sides; messages sent on one reach the handlers of the other.
    static void link(BinaryMessenger &a, BinaryMessenger &b);

    // Safe from any thread.
    void send(const QString &channel, const QByteArray &message, BinaryReplyHandler onReply = {}) const;
    std::shared_ptr<const MessengerRoute> route() const { return m_route; }

    // Main thread only. An empty handler removes the channel's handler.
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler);

private:
    friend class MessengerRoute;
    void deliver(const QString &channel, const QByteArray &message, const BinaryReply &reply);

    std::shared_ptr<ThreadGate> m_gate;
    std::shared_ptr<MessengerRoute> m_route;
    std::map<QString, BinaryMessageHandler> m_handlers;
};

} // namespace larkvale::engine
