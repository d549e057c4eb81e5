/*
 * Carries method calls over a binary messenger: a call is encoded, sent under the channel's name
 * and answered with encoded reply bytes. On the receiving side the message is decoded and the
 * handler gets a ReplyingMethodResult that turns its answer into those bytes. The calling side
 * decodes them and passes the outcome to a MethodResult or, in the coroutine form, resumes through
 * ReplyAwaiter and then returns or throws.
 */
#include "platform/engine/method_channel.h"

#include "platform/engine/codec_error.h"
#include "platform/engine/missing_plugin_exception.h"
#include "platform/engine/platform_exception.h"
#include "platform/engine/standard_method_codec.h"

#include <coroutine>

namespace larkvale::engine {

namespace {

// Encodes whatever the handler answers and sends it back through the messenger.
class ReplyingMethodResult : public MethodResult {
public:
    explicit ReplyingMethodResult(BinaryReply reply) : m_reply(std::move(reply)) {}

protected:
    void successImpl(const EncodableValue &value) override { m_reply(StandardMethodCodec::encodeSuccess(value)); }
    void errorImpl(const std::string &code, const std::string &message, const EncodableValue &details) override
    {
        m_reply(StandardMethodCodec::encodeError(code, message, details));
    }
    void notImplementedImpl() override { m_reply(StandardMethodCodec::encodeNotImplemented()); }

private:
    BinaryReply m_reply;
};

// Suspends until the reply bytes arrive; replies always come through the event loop, never inside the send.
class ReplyAwaiter {
public:
    ReplyAwaiter(std::shared_ptr<const MessengerRoute> route, QString channel, QByteArray message)
        : m_route(std::move(route)), m_channel(std::move(channel)), m_message(std::move(message)),
          m_reply(std::make_shared<QByteArray>())
    {
    }

    // The message is sent only in await_suspend, so no reply can be waiting yet and the coroutine
    // has to suspend.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The callback holds its own share of the buffer rather than a pointer to the awaiter,
        // which lives in the coroutine's frame and can vanish while resume() runs.
        auto reply = m_reply;
        m_route->send(m_channel, m_message, [reply, handle](const QByteArray &bytes) {
            *reply = bytes;
            // Must come after the bytes are stored, since resuming runs await_resume, which moves
            // them out of the buffer.
            handle.resume();
        });
    }
    QByteArray await_resume() { return std::move(*m_reply); }

private:
    std::shared_ptr<const MessengerRoute> m_route;
    QString m_channel;
    QByteArray m_message;
    std::shared_ptr<QByteArray> m_reply;
};

} // namespace

MethodChannel::MethodChannel(BinaryMessenger *messenger, QString name) : m_messenger(messenger), m_name(std::move(name))
{
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    // Wrapping an empty std::function would register a closure that throws std::bad_function_call
    // when a call arrives, so an empty handler unregisters instead.
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(
        m_name, [handler = std::move(handler)](const QByteArray &message, const BinaryReply &reply) {
            std::optional<MethodCall> call;
            try {
                call = StandardMethodCodec::decodeMethodCall(message);
            } catch (const CodecError &e) {
                reply(StandardMethodCodec::encodeError("bad_message", e.what(), {}));
                return;
            }
            // The result owns its own copy of the reply function, so the handler may keep it and
            // answer after this closure has returned.
            handler(*call, std::make_unique<ReplyingMethodResult>(reply));
        });
}

void MethodChannel::invokeMethod(const QString &method, const EncodableValue &arguments,
                                 std::unique_ptr<MethodResult> result) const
{
    const QByteArray message = StandardMethodCodec::encodeMethodCall(MethodCall(method.toStdString(), arguments));
    // A closure holding a unique_ptr could not be copied; shared ownership keeps the reply
    // callback copyable.
    std::shared_ptr<MethodResult> shared(std::move(result));
    m_messenger->send(m_name, message, [shared](const QByteArray &bytes) {
        // A null result means the caller wants no answer; the call itself is still sent.
        if (!shared)
            return;
        try {
            const auto reply = StandardMethodCodec::decodeReply(bytes);
            switch (reply.kind) {
            case StandardMethodCodec::Reply::Kind::Success: shared->success(reply.value); break;
            case StandardMethodCodec::Reply::Kind::Error: shared->error(reply.code, reply.message, reply.value); break;
            case StandardMethodCodec::Reply::Kind::NotImplemented: shared->notImplemented(); break;
            }
        } catch (const CodecError &e) {
            shared->error("bad_reply", e.what());
        }
    });
}

QCoro::Task<EncodableValue> MethodChannel::invokeMethod(QString method, EncodableValue arguments) const
{
    // Everything needed after the wait is copied now: the channel object may be gone by then.
    const QString channel = m_name;
    const std::string methodName = method.toStdString();
    QByteArray message = StandardMethodCodec::encodeMethodCall(MethodCall(methodName, std::move(arguments)));
    const QByteArray bytes = co_await ReplyAwaiter(m_messenger->route(), channel, std::move(message));

    auto reply = StandardMethodCodec::decodeReply(bytes);
    switch (reply.kind) {
    case StandardMethodCodec::Reply::Kind::Success: co_return std::move(reply.value);
    case StandardMethodCodec::Reply::Kind::Error:
        // Thrown inside the coroutine, so the task holds the exception and rethrows it where the
        // caller awaits.
        throw PlatformException(std::move(reply.code), std::move(reply.message), std::move(reply.value));
    case StandardMethodCodec::Reply::Kind::NotImplemented: break;
    }
    // Reached for NotImplemented, as the success and error cases have already returned or thrown.
    throw MissingPluginException(channel.toStdString(), methodName);
}

} // namespace larkvale::engine
