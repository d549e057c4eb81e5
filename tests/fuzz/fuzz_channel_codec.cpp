// The channel codec's value, method-call and reply decoding; whatever decodes encodes back to a fixed point.
#include "tests/fuzz/fuzz_check.h"

#include "platform/engine/codec_error.h"
#include "platform/engine/standard_message_codec.h"
#include "platform/engine/standard_method_codec.h"

using namespace larkvale::engine;

namespace {

// Turns a decoded reply back into bytes by its kind, so that the reply check below can compare
// encodings. NotImplemented carries no value and leaves the switch for the final return.
QByteArray encodeReply(const StandardMethodCodec::Reply &reply)
{
    switch (reply.kind) {
    case StandardMethodCodec::Reply::Kind::Success:
        return StandardMethodCodec::encodeSuccess(reply.value);
    case StandardMethodCodec::Reply::Kind::Error:
        return StandardMethodCodec::encodeError(reply.code, reply.message, reply.value);
    case StandardMethodCodec::Reply::Kind::NotImplemented:
        break;
    }
    return StandardMethodCodec::encodeNotImplemented();
}

} // namespace

// Feeds the same bytes to three decoders in turn. Each has its own try block, so input rejected by
// one still reaches the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = larkvale::fuzz::bytes(data, size);

    // Bytes, not values, are compared: a NaN never equals itself.
    try {
        // The first encoding, not the raw input, is the reference: it is what a second decode and
        // encode must reproduce byte for byte.
        const QByteArray once = StandardMessageCodec::encode(StandardMessageCodec::decode(input));
        FUZZ_CHECK(StandardMessageCodec::encode(StandardMessageCodec::decode(once)) == once);
    } catch (const CodecError &) {
    }

    try {
        const MethodCall call = StandardMethodCodec::decodeMethodCall(input);
        const QByteArray once = StandardMethodCodec::encodeMethodCall(call);
        const MethodCall again = StandardMethodCodec::decodeMethodCall(once);
        // The method name is compared directly; the arguments are covered by the byte comparison
        // that follows, which holds even with a NaN among them.
        FUZZ_CHECK(again.method() == call.method());
        FUZZ_CHECK(StandardMethodCodec::encodeMethodCall(again) == once);
    } catch (const CodecError &) {
    }

    try {
        const StandardMethodCodec::Reply reply = StandardMethodCodec::decodeReply(input);
        const QByteArray once = encodeReply(reply);
        const StandardMethodCodec::Reply again = StandardMethodCodec::decodeReply(once);
        FUZZ_CHECK(again.kind == reply.kind);
        // Code and message are compared directly, the value only through the encoded bytes below.
        FUZZ_CHECK(again.code == reply.code && again.message == reply.message);
        FUZZ_CHECK(encodeReply(again) == once);
    } catch (const CodecError &) {
    }
    return 0;
}
