#pragma once
// Binary encoding of channel values; decoding rejects malformed or hostile input with CodecError.

#include "platform/engine/encodable_value.h"

#include <QByteArray>
#include <QByteArrayView>

namespace larkvale::engine {

class StandardMessageCodec {
public:
    // Deep enough for any real message, shallow enough that hostile nesting cannot exhaust the stack.
    static constexpr int kMaxDepth = 64;

    static QByteArray encode(const EncodableValue &value);
    // The bytes must hold exactly one value.
    static EncodableValue decode(QByteArrayView bytes);

    // Building blocks for the method codec: append one value / read one value and advance offset.
    static void writeValue(QByteArray &out, const EncodableValue &value);
    static EncodableValue readValue(QByteArrayView bytes, qsizetype &offset);
};

} // namespace larkvale::engine
