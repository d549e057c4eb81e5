#pragma once
// The host's end of the status stream: holds the application's event sink while it listens.

#include "platform/engine/stream_handler.h"

#include <memory>
#include <mutex>
#include <string_view>

namespace larkvale::host {

class VpnStatusStreamHandler : public engine::StreamHandler {
public:
    // Main thread. A new listening replaces the old sink; nothing is sent on listening.
    std::optional<engine::StreamHandlerError> onListen(const engine::EncodableValue &arguments,
                                                       std::unique_ptr<engine::EventSink> events) override;
    std::optional<engine::StreamHandlerError> onCancel(const engine::EncodableValue &arguments) override;

    // Any thread. One event when somebody listens; the mutex orders it against other events, listen and cancel.
    void sendStatus(std::string_view name);

private:
    std::mutex m_mutex;
    std::unique_ptr<engine::EventSink> m_sink;
};

} // namespace larkvale::host
