/*
 * Runs an event stream over one channel name in both directions. The application's listen
 * registers callbacks and sends a "listen" call; the host's registered closure decodes it and
 * hands the StreamHandler an EventSink, whose events travel back under the same name as messages
 * shaped like method replies. The answer to the "listen" call reports only whether the host
 * accepted it, and cancel ends the exchange with a second call.
 */
#include "platform/engine/event_channel.h"

#include "platform/engine/codec_error.h"
#include "platform/engine/standard_method_codec.h"

#include <QDebug>

namespace larkvale::engine {

EventChannel::EventChannel(BinaryMessenger *messenger, QString name) : m_messenger(messenger), m_name(std::move(name))
{
}

void EventChannel::setStreamHandler(std::unique_ptr<StreamHandler> handler)
{
    m_handler = std::move(handler);
    // An empty handler ends the service: the move above has dropped the channel's share of the old
    // one, and the registration holding the other share is removed here.
    if (!m_handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    auto route = m_messenger->route();
    // The closure copies the handler, route and name instead of capturing this, so it stays valid
    // once the channel is gone.
    m_messenger->setMessageHandler(
        m_name, [handler = m_handler, route, name = m_name](const QByteArray &message, const BinaryReply &reply) {
            std::optional<MethodCall> call;
            try {
                call = StandardMethodCodec::decodeMethodCall(message);
            } catch (const CodecError &e) {
                reply(StandardMethodCodec::encodeError("bad_message", e.what(), {}));
                return;
            }
            std::optional<StreamHandlerError> error;
            if (call->method() == "listen")
                error = handler->onListen(call->arguments(), std::make_unique<EventSink>(route, name));
            else if (call->method() == "cancel")
                error = handler->onCancel(call->arguments());
            else {
                reply(StandardMethodCodec::encodeNotImplemented());
                return;
            }
            if (error)
                reply(StandardMethodCodec::encodeError(error->code, error->message, error->details));
            else
                reply(StandardMethodCodec::encodeSuccess({}));
        });
}

void EventChannel::listen(EventHandler onEvent, ErrorHandler onError, DoneHandler onDone,
                          const EncodableValue &arguments) const
{
    // Registering before sending "listen" matters: the host may emit from inside onListen, and
    // those events need a receiver.
    m_messenger->setMessageHandler(
        m_name, [onEvent, onError, onDone](const QByteArray &message, const BinaryReply &reply) {
            // The empty reply only acknowledges receipt; it goes out before decoding, so a
            // malformed event is answered as well.
            reply(QByteArray());
            StandardMethodCodec::Reply event;
            try {
                event = StandardMethodCodec::decodeReply(message);
            } catch (const CodecError &e) {
                qWarning("dropped a malformed event: %s", e.what());
                return;
            }
            switch (event.kind) {
            case StandardMethodCodec::Reply::Kind::Success:
                if (onEvent)
                    onEvent(event.value);
                break;
            case StandardMethodCodec::Reply::Kind::Error:
                if (onError)
                    onError(PlatformException(event.code, event.message, event.value));
                break;
            // EventSink's empty end message arrives as this kind, so here it means the stream is
            // over, not that a method is missing.
            case StandardMethodCodec::Reply::Kind::NotImplemented:
                if (onDone)
                    onDone();
                break;
            }
        });
    const QString name = m_name;
    m_messenger->send(m_name, StandardMethodCodec::encodeMethodCall(MethodCall("listen", arguments)),
                      [onError, name](const QByteArray &bytes) {
                          if (!onError)
                              return;
                          try {
                              const auto reply = StandardMethodCodec::decodeReply(bytes);
                              if (reply.kind == StandardMethodCodec::Reply::Kind::Error)
                                  onError(PlatformException(reply.code, reply.message, reply.value));
                              else if (reply.kind == StandardMethodCodec::Reply::Kind::NotImplemented)
                                  onError(PlatformException("no_listener",
                                                            "nobody serves the stream " + name.toStdString()));
                          } catch (const CodecError &e) {
                              // A reply that cannot be decoded becomes an error for the caller
                              // instead of an exception thrown into the messenger.
                              onError(PlatformException("bad_reply", e.what()));
                          }
                      });
}

void EventChannel::cancel(const EncodableValue &arguments) const
{
    // Removed first, so events still on their way when "cancel" goes out no longer reach the
    // callbacks.
    m_messenger->setMessageHandler(m_name, {});
    m_messenger->send(m_name, StandardMethodCodec::encodeMethodCall(MethodCall("cancel", arguments)));
}

} // namespace larkvale::engine
