/*
 * Holds at most one event sink and forwards status names to it. Listening stores the sink and
 * cancelling drops it; the shared mutex keeps the sink alive for the whole of a send.
 */
#include "host/tunnel/vpn_status_stream_handler.h"

namespace larkvale::host {

std::optional<engine::StreamHandlerError> VpnStatusStreamHandler::onListen(const engine::EncodableValue &,
                                                                           std::unique_ptr<engine::EventSink> events)
{
    std::lock_guard lock(m_mutex);
    m_sink = std::move(events);
    return std::nullopt;
}

std::optional<engine::StreamHandlerError> VpnStatusStreamHandler::onCancel(const engine::EncodableValue &)
{
    std::lock_guard lock(m_mutex);
    m_sink.reset();
    return std::nullopt;
}

void VpnStatusStreamHandler::sendStatus(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    // With no listener the status is dropped, not queued.
    if (m_sink)
        m_sink->success(engine::EncodableValue(name));
}

} // namespace larkvale::host
