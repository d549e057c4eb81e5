#pragma once
// A named stream of events from the host to the application.

#include "platform/engine/binary_messenger.h"
#include "platform/engine/encodable_value.h"
#include "platform/engine/platform_exception.h"
#include "platform/engine/stream_handler.h"

#include <QString>

#include <functional>
#include <memory>

namespace larkvale::engine {

class EventChannel {
public:
    using EventHandler = std::function<void(const EncodableValue &event)>;
    using ErrorHandler = std::function<void(const PlatformException &error)>;
    using DoneHandler = std::function<void()>;

    // The messenger must outlive the channel.
    EventChannel(BinaryMessenger *messenger, QString name);

    const QString &name() const { return m_name; }

    // Host side. The channel keeps the handler alive as long as the channel or its messenger registration lives.
    void setStreamHandler(std::unique_ptr<StreamHandler> handler);

    // Application side: starts a listening; every callback runs on the main thread. A failed listen (the host
    // refused, or nobody serves the channel) reaches onError. Listening again replaces the earlier callbacks.
    void listen(EventHandler onEvent, ErrorHandler onError = {}, DoneHandler onDone = {},
                const EncodableValue &arguments = {}) const;
    // Application side: stops the listening; no event is delivered to the callbacks afterwards.
    void cancel(const EncodableValue &arguments = {}) const;

private:
    BinaryMessenger *m_messenger;
    QString m_name;
    std::shared_ptr<StreamHandler> m_handler;
};

} // namespace larkvale::engine
