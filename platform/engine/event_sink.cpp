/*
 * Wraps events in the same success and error envelopes that method replies use and sends them
 * under the channel's name, so the listening side can decode them with decodeReply. No reply is
 * asked for.
 */
#include "platform/engine/event_sink.h"

#include "platform/engine/standard_method_codec.h"

namespace larkvale::engine {

EventSink::EventSink(std::shared_ptr<const MessengerRoute> route, QString channel)
    : m_route(std::move(route)), m_channel(std::move(channel))
{
}

void EventSink::success(const EncodableValue &event)
{
    m_route->send(m_channel, StandardMethodCodec::encodeSuccess(event));
}

void EventSink::error(const std::string &code, const std::string &message, const EncodableValue &details)
{
    m_route->send(m_channel, StandardMethodCodec::encodeError(code, message, details));
}

void EventSink::endOfStream()
{
    // The end travels as an empty message.
    m_route->send(m_channel, QByteArray());
}

} // namespace larkvale::engine
