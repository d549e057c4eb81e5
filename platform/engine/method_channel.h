#pragma once
// A named channel of method calls between the host and the application.

#include "platform/engine/binary_messenger.h"
#include "platform/engine/encodable_value.h"
#include "platform/engine/method_call.h"
#include "platform/engine/method_result.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>

namespace larkvale::engine {

class MethodChannel {
public:
    using MethodCallHandler = std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;

    // The messenger must outlive the channel.
    MethodChannel(BinaryMessenger *messenger, QString name);

    const QString &name() const { return m_name; }

    // Receiving side: every call on this channel goes to handler (on the main thread); empty removes it.
    // Malformed calls are answered with the error "bad_message" without reaching the handler.
    void setMethodCallHandler(MethodCallHandler handler) const;

    // Calling side, callback style: exactly one of the result's replies follows, on the main thread.
    void invokeMethod(const QString &method, const EncodableValue &arguments,
                      std::unique_ptr<MethodResult> result) const;

    // Calling side, coroutine style: yields the value, or throws PlatformException (error reply) or
    // MissingPluginException (not implemented); a reply that cannot be decoded throws CodecError.
    QCoro::Task<EncodableValue> invokeMethod(QString method, EncodableValue arguments = {}) const;

private:
    BinaryMessenger *m_messenger;
    QString m_name;
};

} // namespace larkvale::engine
