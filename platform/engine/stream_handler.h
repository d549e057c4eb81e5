#pragma once
// The host's side of an event channel: told when the application starts and stops listening.

#include "platform/engine/encodable_value.h"
#include "platform/engine/event_sink.h"

#include <memory>
#include <optional>
#include <string>

namespace larkvale::engine {

struct StreamHandlerError {
    std::string code;
    std::string message;
    EncodableValue details;
};

class StreamHandler {
public:
    virtual ~StreamHandler() = default;
    // Main thread. The sink belongs to the handler until the next listen or cancel; nullopt means success.
    virtual std::optional<StreamHandlerError> onListen(const EncodableValue &arguments,
                                                       std::unique_ptr<EventSink> events) = 0;
    virtual std::optional<StreamHandlerError> onCancel(const EncodableValue &arguments) = 0;
};

} // namespace larkvale::engine
