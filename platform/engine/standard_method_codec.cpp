/*
 * Frames method calls and replies as bytes by writing values back to back with the value codec. A
 * call is its name followed by its arguments; a reply opens with one envelope byte that tells a
 * result from an error. The decoders carry one offset through successive reads, so values must be
 * read in the order they were written, and the whole input must be used up. Input of the wrong
 * shape ends in a CodecError.
 */
#include "platform/engine/standard_method_codec.h"

#include "platform/engine/codec_error.h"
#include "platform/engine/standard_message_codec.h"

namespace larkvale::engine {

namespace {
constexpr char kSuccessEnvelope = 0;
constexpr char kErrorEnvelope = 1;

void expectEnd(QByteArrayView bytes, qsizetype offset)
{
    if (offset != bytes.size())
        throw CodecError("trailing bytes after the message");
}
} // namespace

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call)
{
    QByteArray out;
    StandardMessageCodec::writeValue(out, EncodableValue(call.method()));
    StandardMessageCodec::writeValue(out, call.arguments());
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(QByteArrayView bytes)
{
    qsizetype offset = 0;
    EncodableValue name = StandardMessageCodec::readValue(bytes, offset);
    // Points into name, so name has to stay alive until the string is moved out in the return.
    auto *method = std::get_if<std::string>(&name);
    if (!method)
        throw CodecError("method name is not a string");
    EncodableValue arguments = StandardMessageCodec::readValue(bytes, offset);
    expectEnd(bytes, offset);
    return MethodCall(std::move(*method), std::move(arguments));
}

QByteArray StandardMethodCodec::encodeSuccess(const EncodableValue &value)
{
    // One byte holding the envelope; the value is appended after it.
    QByteArray out(1, kSuccessEnvelope);
    StandardMessageCodec::writeValue(out, value);
    return out;
}

QByteArray StandardMethodCodec::encodeError(const std::string &code, const std::string &message,
                                            const EncodableValue &details)
{
    QByteArray out(1, kErrorEnvelope);
    StandardMessageCodec::writeValue(out, EncodableValue(code));
    StandardMessageCodec::writeValue(out, EncodableValue(message));
    StandardMessageCodec::writeValue(out, details);
    return out;
}

StandardMethodCodec::Reply StandardMethodCodec::decodeReply(QByteArrayView bytes)
{
    Reply reply;
    // No bytes at all is the not-implemented reply, which is the kind a fresh Reply already has.
    if (bytes.isEmpty())
        return reply;
    // Values start after the envelope byte at index 0.
    qsizetype offset = 1;
    if (bytes[0] == kSuccessEnvelope) {
        reply.kind = Reply::Kind::Success;
        reply.value = StandardMessageCodec::readValue(bytes, offset);
    } else if (bytes[0] == kErrorEnvelope) {
        reply.kind = Reply::Kind::Error;
        EncodableValue code = StandardMessageCodec::readValue(bytes, offset);
        EncodableValue message = StandardMessageCodec::readValue(bytes, offset);
        // The code must be a string, while a null message is accepted and leaves reply.message
        // empty. Checking here keeps the std::get calls below from throwing their own exception
        // type.
        if (!code.isString() || !(message.isString() || message.isNull()))
            throw CodecError("malformed error envelope");
        reply.code = std::get<std::string>(code);
        if (message.isString())
            reply.message = std::get<std::string>(message);
        reply.value = StandardMessageCodec::readValue(bytes, offset);
    } else {
        throw CodecError("unknown reply envelope");
    }
    expectEnd(bytes, offset);
    return reply;
}

} // namespace larkvale::engine
