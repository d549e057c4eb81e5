#pragma once
// Sends the events of one listening of an event channel; usable from any thread, events arrive in the order sent.

#include "platform/engine/binary_messenger.h"
#include "platform/engine/encodable_value.h"

#include <QString>

#include <memory>
#include <string>

namespace larkvale::engine {

class EventSink {
public:
    EventSink(std::shared_ptr<const MessengerRoute> route, QString channel);

    void success(const EncodableValue &event);
    void error(const std::string &code, const std::string &message = {}, const EncodableValue &details = {});
    void endOfStream();

private:
    std::shared_ptr<const MessengerRoute> m_route;
    QString m_channel;
};

} // namespace larkvale::engine
