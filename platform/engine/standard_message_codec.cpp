/*
 * Turns an EncodableValue into bytes and back. Each value is a type byte followed by its payload;
 * lists and maps put a count first and then nest further values, so both directions are recursive.
 * Encoding appends to one growing buffer, while decoding moves a Reader forward through a view and
 * throws CodecError at the first thing that does not fit. The method codec can place several
 * values in one message by passing the same offset to successive readValue calls.
 */
#include "platform/engine/standard_message_codec.h"

#include "platform/engine/codec_error.h"

#include <bit>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace larkvale::engine {

namespace {

// These numbers are the wire format, so both sides must agree on them. The decoder rejects the
// unlisted ones, such as 5 or 8 to 11, as unknown types.
enum Type : std::uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kDouble = 6,
    kString = 7,
    kList = 12,
    kMap = 13,
};

// Sizes below 254 take one byte; 254 and 255 announce a 16- or 32-bit little-endian size.
constexpr std::uint8_t kSize16 = 254;
constexpr std::uint8_t kSize32 = 255;

template<typename T>
void writeLittle(QByteArray &out, T value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    // Big-endian hosts reverse the bytes so that the output is the same everywhere: the 32-bit
    // value 1 is written as 01 00 00 00.
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
    out.append(reinterpret_cast<const char *>(bytes), sizeof(T));
}

void writeSize(QByteArray &out, std::size_t size)
{
    // Checked up front because the cast to 32 bits below would silently cut a larger size.
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw CodecError("value too large to encode");
    // The shortest form is chosen: 200 becomes the single byte C8, 300 becomes FE 2C 01, and 70000
    // becomes FF 70 11 01 00.
    if (size < kSize16) {
        out.append(static_cast<char>(size));
    } else if (size <= std::numeric_limits<std::uint16_t>::max()) {
        out.append(static_cast<char>(kSize16));
        writeLittle<std::uint16_t>(out, static_cast<std::uint16_t>(size));
    } else {
        out.append(static_cast<char>(kSize32));
        writeLittle<std::uint32_t>(out, static_cast<std::uint32_t>(size));
    }
}

void writeString(QByteArray &out, std::string_view text)
{
    // The size counts bytes, not characters, and no terminator is written.
    writeSize(out, text.size());
    out.append(text.data(), static_cast<qsizetype>(text.size()));
}

void write(QByteArray &out, const EncodableValue &value)
{
    std::visit(
        [&out](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out.append(static_cast<char>(kNull));
            } else if constexpr (std::is_same_v<T, bool>) {
                out.append(static_cast<char>(v ? kTrue : kFalse));
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                // 32- and 64-bit integers keep separate type bytes, so a value decodes to the same
                // width it was encoded from.
                out.append(static_cast<char>(kInt32));
                writeLittle(out, v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out.append(static_cast<char>(kInt64));
                writeLittle(out, v);
            } else if constexpr (std::is_same_v<T, double>) {
                out.append(static_cast<char>(kDouble));
                writeLittle(out, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                out.append(static_cast<char>(kString));
                writeString(out, v);
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                out.append(static_cast<char>(kList));
                writeSize(out, v.size());
                for (const auto &item : v)
                    write(out, item);
            } else {
                // The last branch takes whatever the tests above leave over, so a new alternative
                // in EncodableVariant needs its own branch before it.
                out.append(static_cast<char>(kMap));
                writeSize(out, v.size());
                for (const auto &[key, item] : v) {
                    // Keys carry a type byte like any other string, and the decoder insists on it.
                    out.append(static_cast<char>(kString));
                    writeString(out, key);
                    write(out, item);
                }
            }
        },
        static_cast<const EncodableVariant &>(value));
}

// Reads from a view without ever looking past its end.
class Reader {
public:
    Reader(QByteArrayView bytes, qsizetype offset) : m_bytes(bytes), m_pos(offset)
    {
        // Establishes that m_pos lies between 0 and the view's size; without that, the cast in
        // remaining() could turn a negative difference into a huge count.
        if (offset < 0 || offset > bytes.size())
            throw CodecError("offset out of range");
    }

    qsizetype position() const { return m_pos; }
    std::size_t remaining() const { return static_cast<std::size_t>(m_bytes.size() - m_pos); }

    std::uint8_t byte()
    {
        need(1);
        // The cast keeps bytes above 127 positive; with a signed char, FE would read as -2 and
        // never match kSize16.
        return static_cast<std::uint8_t>(m_bytes[m_pos++]);
    }

    template<typename T>
    T little()
    {
        need(sizeof(T));
        unsigned char bytes[sizeof(T)];
        // Copied rather than read through a cast pointer, because the position need not be aligned
        // for T.
        std::memcpy(bytes, m_bytes.data() + m_pos, sizeof(T));
        m_pos += static_cast<qsizetype>(sizeof(T));
        if constexpr (std::endian::native == std::endian::big) {
            for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
        }
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    // A size can never exceed what is left: each counted item takes at least minItemBytes.
    std::size_t size(std::size_t minItemBytes)
    {
        std::size_t size = byte();
        if (size == kSize16)
            size = little<std::uint16_t>();
        else if (size == kSize32)
            size = little<std::uint32_t>();
        // Dividing avoids the overflow that multiplying the count could cause. With 150 bytes left
        // and 3 per item at most 50 items fit, so a count of 100 is rejected before any is read.
        if (size > remaining() / minItemBytes)
            throw CodecError("length exceeds the message");
        return size;
    }

    std::string string()
    {
        const std::size_t n = size(1);
        // size(1) has already proved that n bytes are left, so no further check is needed.
        std::string text(m_bytes.data() + m_pos, n);
        m_pos += static_cast<qsizetype>(n);
        return text;
    }

    EncodableValue value(int depth)
    {
        // The outermost value has depth 0 and each container adds one: a null inside 64 nested
        // lists sits at depth 64 and passes, while a 65th list makes it throw.
        if (depth > StandardMessageCodec::kMaxDepth)
            throw CodecError("nesting too deep");
        const std::uint8_t type = byte();
        switch (type) {
        case kNull: return EncodableValue();
        case kTrue: return EncodableValue(true);
        case kFalse: return EncodableValue(false);
        case kInt32: return EncodableValue(little<std::int32_t>());
        case kInt64: return EncodableValue(little<std::int64_t>());
        case kDouble: return EncodableValue(little<double>());
        case kString: return EncodableValue(string());
        case kList: {
            const std::size_t n = size(1);
            // No reserve from the announced count: memory grows only with items actually decoded.
            EncodableList list;
            for (std::size_t i = 0; i < n; ++i)
                list.push_back(value(depth + 1));
            return EncodableValue(std::move(list));
        }
        case kMap: {
            // An entry takes at least three bytes: the key's type byte, the size byte of an empty
            // key, and the type byte of its value.
            const std::size_t n = size(3);
            EncodableMap map;
            // Entries are appended without comparing keys, so this set is what detects duplicates.
            std::unordered_set<std::string> seen;
            for (std::size_t i = 0; i < n; ++i) {
                if (byte() != kString)
                    throw CodecError("map key is not a string");
                std::string key = string();
                if (!seen.insert(key).second)
                    throw CodecError("duplicate map key");
                EncodableValue item = value(depth + 1);
                map.emplace_back(std::move(key), std::move(item));
            }
            return EncodableValue(std::move(map));
        }
        default: throw CodecError("unknown type byte " + std::to_string(type));
        }
    }

private:
    void need(std::size_t n)
    {
        // Comparing with what is left, rather than adding n to the position, cannot overflow.
        if (n > remaining())
            throw CodecError("message truncated");
    }

    // Only a view: the caller's buffer must stay alive and unchanged while the reader is in use.
    QByteArrayView m_bytes;
    qsizetype m_pos;
};

} // namespace

QByteArray StandardMessageCodec::encode(const EncodableValue &value)
{
    QByteArray out;
    write(out, value);
    return out;
}

EncodableValue StandardMessageCodec::decode(QByteArrayView bytes)
{
    qsizetype offset = 0;
    EncodableValue value = readValue(bytes, offset);
    // readValue stops after one value, so leftover bytes show up as an offset short of the end.
    if (offset != bytes.size())
        throw CodecError("trailing bytes after the value");
    return value;
}

void StandardMessageCodec::writeValue(QByteArray &out, const EncodableValue &value)
{
    write(out, value);
}

EncodableValue StandardMessageCodec::readValue(QByteArrayView bytes, qsizetype &offset)
{
    Reader reader(bytes, offset);
    EncodableValue value = reader.value(0);
    // Reached only on success; if decoding throws, the caller's offset keeps its old value.
    offset = reader.position();
    return value;
}

} // namespace larkvale::engine
