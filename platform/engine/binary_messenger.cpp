/*
 * Carries messages between two linked messengers and brings each reply back to the sending side. A
 * send wraps the reply handler in shared state, posts the delivery through the peer's gate, and
 * the answer returns through the sender's own gate. Both sides must be linked before messages can
 * arrive.
 */
#include "platform/engine/binary_messenger.h"

#include "platform/engine/thread_gate.h"

#include <QDebug>

#include <atomic>
#include <exception>

namespace larkvale::engine {

namespace {

// Shared by all copies of one BinaryReply; answers empty if every copy is dropped unanswered.
class ReplyState {
public:
    ReplyState(std::shared_ptr<ThreadGate> gate, BinaryReplyHandler onReply)
        : m_gate(std::move(gate)), m_onReply(std::move(onReply))
    {
    }
    ~ReplyState() { answer(QByteArray()); }

    void answer(const QByteArray &reply)
    {
        // The exchange lets one caller through, even when threads race; the destructor's empty
        // answer also stops here after a real reply.
        if (m_answered.exchange(true))
            return;
        if (!m_onReply)
            return;
        // Moved into the posted work, because this state may be gone before the work runs.
        auto onReply = std::move(m_onReply);
        m_gate->post([onReply = std::move(onReply), reply]() {
            try {
                onReply(reply);
            } catch (const std::exception &e) {
                qWarning("channel reply handler failed: %s", e.what());
            }
        });
    }

private:
    std::shared_ptr<ThreadGate> m_gate;
    BinaryReplyHandler m_onReply;
    std::atomic<bool> m_answered{false};
};

} // namespace

void MessengerRoute::send(const QString &channel, const QByteArray &message, BinaryReplyHandler onReply) const
{
    auto state = std::make_shared<ReplyState>(m_ownGate, std::move(onReply));
    BinaryReply reply = [state](const QByteArray &bytes) { state->answer(bytes); };
    if (!m_peerGate)
        return; // not linked: the state answers empty as it goes
    BinaryMessenger *peer = m_peer;
    // The work owns a reply copy: if it is destroyed without running, the last copy can go with it
    // and trigger the empty answer.
    m_peerGate->post([peer, channel, message, reply]() { peer->deliver(channel, message, reply); });
}

BinaryMessenger::BinaryMessenger(QObject *parent)
    : QObject(parent), m_gate(std::make_shared<ThreadGate>(this)), m_route(std::make_shared<MessengerRoute>())
{
    m_route->m_ownGate = m_gate;
}

BinaryMessenger::~BinaryMessenger()
{
    // Closed before the members go, as routes held elsewhere can still share this gate.
    m_gate->close();
}

void BinaryMessenger::link(BinaryMessenger &a, BinaryMessenger &b)
{
    // Written without a lock, so link before other threads send.
    a.m_route->m_peerGate = b.m_gate;
    a.m_route->m_peer = &b;
    b.m_route->m_peerGate = a.m_gate;
    b.m_route->m_peer = &a;
}

void BinaryMessenger::send(const QString &channel, const QByteArray &message, BinaryReplyHandler onReply) const
{
    m_route->send(channel, message, std::move(onReply));
}

void BinaryMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler)
{
    if (handler)
        m_handlers[channel] = std::move(handler);
    else
        m_handlers.erase(channel);
}

void BinaryMessenger::deliver(const QString &channel, const QByteArray &message, const BinaryReply &reply)
{
    auto it = m_handlers.find(channel);
    if (it == m_handlers.end()) {
        reply(QByteArray());
        return;
    }
    // A copy: the handler may replace itself while it runs.
    BinaryMessageHandler handler = it->second;
    try {
        handler(message, reply);
    } catch (const std::exception &e) {
        // The exception ends here; if the handler kept no reply copy and had not answered, the
        // sender gets the empty reply.
        qWarning("handler of channel %s failed: %s", qPrintable(channel), e.what());
    }
}

} // namespace larkvale::engine
