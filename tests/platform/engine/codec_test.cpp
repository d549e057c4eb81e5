/*
 * Encodes values, method calls and replies to bytes, decodes them again, then feeds the decoders
 * damaged bytes. One nested fixture value serves the round trips, the cut messages and the bit
 * flips, so changing it shifts what several tests cover. The byte strings written out by hand pin
 * the wire layout: a type byte, then a size where the type has a length, then the payload. Bad
 * input has to surface as CodecError and as no other exception.
 */
#include "platform/engine/codec_error.h"
#include "platform/engine/standard_message_codec.h"
#include "platform/engine/standard_method_codec.h"

#include <gtest/gtest.h>

#include <limits>

using namespace larkvale::engine;

namespace {

// The string lengths are chosen for the size prefix: short ones fit its single byte, 300 needs the
// 16-bit form and 70000, being above 65535, needs the 32-bit form.
EncodableValue everyType()
{
    EncodableMap inner{{"b", EncodableValue(true)},
                       {"i", EncodableValue(std::int32_t{-7})},
                       {"l", EncodableValue(std::numeric_limits<std::int64_t>::min())},
                       {"d", EncodableValue(3.25)},
                       {"s", EncodableValue("\xE4\xB8\xAD\xE6\x96\x87 text")},
                       {"n", EncodableValue()}};
    // The nested round trip reads entries 1 and 2 by position, so new entries belong at the end.
    // 2147483647 is the largest int32, and 1 << 40 cannot be narrowed to an int32 without loss.
    EncodableList list{EncodableValue(false), EncodableValue(std::int32_t{2147483647}),
                       EncodableValue(std::int64_t{1} << 40), EncodableValue(-0.5), EncodableValue(std::string(300, 'x')),
                       EncodableValue(inner), EncodableValue(EncodableList{})};
    // Keys deliberately out of alphabetical order: the order must survive.
    return EncodableValue(EncodableMap{{"zeta", EncodableValue(list)},
                                       {"alpha", EncodableValue(inner)},
                                       {"empty", EncodableValue(EncodableMap{})},
                                       {"big", EncodableValue(std::string(70000, 'y'))}});
}

} // namespace

TEST(StandardCodec, RoundTripsEveryTypeNested)
{
    const EncodableValue value = everyType();
    const QByteArray bytes = StandardMessageCodec::encode(value);
    const EncodableValue back = StandardMessageCodec::decode(bytes);
    EXPECT_EQ(back, value) << back.toDebugString();
    // std::get throws if the decoded value holds another type, which fails the test before the map
    // is indexed.
    const auto &map = std::get<EncodableMap>(back);
    // An ASSERT, because the positional reads below would run past the end of a shorter map.
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map[0].first, "zeta");
    EXPECT_EQ(map[1].first, "alpha");
    // int32 and int64 stay distinct types.
    const auto &list = std::get<EncodableList>(map[0].second);
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(list[1]));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(list[2]));
}

TEST(StandardCodec, RoundTripsScalarsAlone)
{
    // Each value is a whole message of its own here, with no container around it. The empty string
    // is the case whose size is zero and whose payload is absent.
    for (const EncodableValue &v :
         {EncodableValue(), EncodableValue(true), EncodableValue(false), EncodableValue(std::int32_t{0}),
          EncodableValue(std::int64_t{-1}), EncodableValue(1e300), EncodableValue(""), EncodableValue("a")}) {
        EXPECT_EQ(StandardMessageCodec::decode(StandardMessageCodec::encode(v)), v) << v.toDebugString();
    }
}

TEST(StandardCodec, RoundTripsMethodCallsAndEnvelopes)
{
    const MethodCall call("open", EncodableValue(EncodableMap{{"config", EncodableValue("{\"a\":1}")}}));
    const MethodCall back = StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call));
    EXPECT_EQ(back.method(), "open");
    EXPECT_EQ(back.arguments(), call.arguments());

    // The fixture is built afresh for the comparison, so the decoded value is held against an
    // independent copy.
    auto success = StandardMethodCodec::decodeReply(StandardMethodCodec::encodeSuccess(everyType()));
    EXPECT_EQ(success.kind, StandardMethodCodec::Reply::Kind::Success);
    EXPECT_EQ(success.value, everyType());

    auto error = StandardMethodCodec::decodeReply(
        StandardMethodCodec::encodeError("E1", "went wrong", EncodableValue(EncodableList{EncodableValue(1)})));
    EXPECT_EQ(error.kind, StandardMethodCodec::Reply::Kind::Error);
    EXPECT_EQ(error.code, "E1");
    EXPECT_EQ(error.message, "went wrong");
    // The error details come back in the same field that carries the result of a success, so a
    // caller has to look at the kind first.
    EXPECT_EQ(error.value, EncodableValue(EncodableList{EncodableValue(1)}));

    auto missing = StandardMethodCodec::decodeReply(StandardMethodCodec::encodeNotImplemented());
    EXPECT_EQ(missing.kind, StandardMethodCodec::Reply::Kind::NotImplemented);
}

TEST(StandardCodec, RejectsMalformedInputCleanly)
{
    const QByteArray good = StandardMessageCodec::encode(everyType());
    // Each pair of bytes opens a list (type 12) with one element, and the final 0 is a null inside
    // the innermost. At 100000 levels a decoder that recursed without a limit could exhaust the
    // stack instead of throwing.
    QByteArray deepList;
    for (int i = 0; i < 100000; ++i)
        deepList.append(char(12)).append(char(1));
    deepList.append(char(0));
    // Exactly kMaxDepth lists around a null. It must decode as it stands, and one more list header
    // in front of it must not.
    QByteArray deepOk;
    for (int i = 0; i < StandardMessageCodec::kMaxDepth; ++i)
        deepOk.append(char(12)).append(char(1));
    deepOk.append(char(0));

    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Lengths are passed explicitly because many inputs contain zero bytes, which would end a
    // plain C string. Some literals are split because a hex escape would swallow a following a, b
    // or c as another digit. Sizes are little-endian: FF FF FF FF 7F after the string type is the
    // 32-bit marker and then 2147483647, with only two bytes behind it.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"unknown type byte", QByteArray("\x05", 1)},
        {"type byte 200", QByteArray("\xC8", 1)},
        {"truncated int32", QByteArray("\x03\x01\x02", 3)},
        {"truncated int64", QByteArray("\x04\x01\x02\x03\x04\x05\x06\x07", 8)},
        {"truncated double", QByteArray("\x06\x00", 2)},
        {"string longer than message", QByteArray("\x07\x05" "abc", 5)},
        {"absurd 32-bit string length", QByteArray("\x07\xFF\xFF\xFF\xFF\x7F" "ab", 8)},
        {"absurd 16-bit list length", QByteArray("\x0C\xFE\xFF\xFF\x00", 5)},
        {"absurd 32-bit map length", QByteArray("\x0D\xFF\x00\x00\x00\x40\x07\x01k\x00", 10)},
        {"truncated size prefix", QByteArray("\x07\xFE\x01", 3)},
        {"map key not a string", QByteArray("\x0D\x01\x03\x01\x00\x00\x00\x00", 8)},
        {"duplicate map key", QByteArray("\x0D\x02\x07\x01k\x00\x07\x01k\x01", 10)},
        {"trailing bytes", QByteArray("\x00\x00", 2)},
        {"deep nesting", deepList},
        {"one level too deep", QByteArray("\x0C\x01", 2) + deepOk},
        {"truncated real message", good.left(good.size() / 2)},
        {"real message missing last byte", good.left(good.size() - 1)},
    };
    for (const auto &c : cases)
        EXPECT_THROW(StandardMessageCodec::decode(c.bytes), CodecError) << c.name;
    EXPECT_NO_THROW(StandardMessageCodec::decode(deepOk)) << "the nesting limit itself is allowed";

    // A call is a string followed by one value, so a name alone is incomplete even for a method
    // that takes no arguments.
    const Case calls[] = {
        {"empty call", QByteArray()},
        {"method name not a string", QByteArray("\x03\x01\x00\x00\x00\x00", 6)},
        {"missing arguments", QByteArray("\x07\x01m", 3)},
    };
    for (const auto &c : calls)
        EXPECT_THROW(StandardMethodCodec::decodeMethodCall(c.bytes), CodecError) << c.name;

    // The first byte picks the envelope: 0 is followed by a value, 1 by code, message and details.
    // The last case holds "c" and "m" and then ends where the details should start.
    const Case replies[] = {
        {"unknown envelope", QByteArray("\x02\x00", 2)},
        {"success without value", QByteArray("\x00", 1)},
        {"error code not a string", QByteArray("\x01\x00\x00\x00", 4)},
        {"error without details", QByteArray("\x01\x07\x01" "c\x07\x01m", 7)},
    };
    for (const auto &c : replies)
        EXPECT_THROW(StandardMethodCodec::decodeReply(c.bytes), CodecError) << c.name;
}

TEST(StandardCodec, SurvivesEveryTruncationAndBitFlipOfARealMessage)
{
    // Each variant must either decode or throw CodecError; a crash or another exception fails the test.
    const QByteArray good = StandardMethodCodec::encodeMethodCall(MethodCall("call", everyType()));
    int rejected = 0;
    // The fixture makes the message longer than 70000 bytes, so a step of 7 still gives over 10000
    // cuts without decoding at every length.
    for (qsizetype n = 0; n < good.size(); n += 7) {
        try {
            StandardMethodCodec::decodeMethodCall(good.left(n));
        } catch (const CodecError &) {
            ++rejected;
        }
    }
    // Guards against a decoder that accepts everything: the empty cut at n = 0 alone has to be
    // rejected.
    EXPECT_GT(rejected, 0);
    // The first 400 bytes reach past the method name, the list's numbers and its 300-character
    // string into the inner map. With 8 bits each that makes 3200 variants. Rejections are not
    // counted, since a flip inside text can leave a valid message: bit 0 turns 'x' into 'y'.
    for (qsizetype i = 0; i < qMin<qsizetype>(good.size(), 400); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray flipped = good;
            flipped[i] = char(flipped[i] ^ (1 << bit));
            try {
                StandardMethodCodec::decodeMethodCall(flipped);
            } catch (const CodecError &) {
            }
        }
    }
}
