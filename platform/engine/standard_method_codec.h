#pragma once
// Encodes method calls and the three reply envelopes (success, error, not implemented) on top of the value codec.

#include "platform/engine/encodable_value.h"
#include "platform/engine/method_call.h"

#include <QByteArray>
#include <QByteArrayView>

#include <string>

namespace larkvale::engine {

class StandardMethodCodec {
public:
    struct Reply {
        enum class Kind { Success, Error, NotImplemented };
        Kind kind = Kind::NotImplemented;
        EncodableValue value; // the result on success, the details on error
        std::string code;
        std::string message;
    };

    static QByteArray encodeMethodCall(const MethodCall &call);
    static MethodCall decodeMethodCall(QByteArrayView bytes);

    static QByteArray encodeSuccess(const EncodableValue &value);
    static QByteArray encodeError(const std::string &code, const std::string &message, const EncodableValue &details);
    // Not implemented travels as an empty message, as does a reply from nobody.
    static QByteArray encodeNotImplemented() { return {}; }
    static Reply decodeReply(QByteArrayView bytes);
};

} // namespace larkvale::engine
