/*
 * Looks up values in string-keyed maps and renders any value as text for diagnostics. Rendering
 * recurses through lists and maps, visiting the variant's alternatives.
 */
#include "platform/engine/encodable_value.h"

#include <sstream>

namespace larkvale::engine {

const EncodableValue *EncodableValue::find(std::string_view key) const
{
    const auto *map = std::get_if<EncodableMap>(this);
    if (!map)
        return nullptr;
    // A linear search, since the map is a vector of pairs that may repeat a key: with a=1 then
    // a=2, "a" finds 1. The pointer refers into this map and lasts only until the map changes.
    for (const auto &[k, v] : *map) {
        if (k == key)
            return &v;
    }
    return nullptr;
}

const std::string *EncodableValue::findString(std::string_view key) const
{
    const EncodableValue *v = find(key);
    // A missing key and a value of another type both give null.
    return v ? std::get_if<std::string>(v) : nullptr;
}

namespace {

void render(std::ostringstream &out, const EncodableValue &value)
{
    std::visit(
        [&out](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out << "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out << (v ? "true" : "false");
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                // The suffix separates the integer widths: 5 shows as 5i32 or 5i64, and those two
                // do not compare equal.
                out << v << "i32";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out << v << "i64";
            } else if constexpr (std::is_same_v<T, double>) {
                // No suffix here, so 1.0 shows as a bare 1.
                out << v;
            } else if constexpr (std::is_same_v<T, std::string>) {
                out << '"' << v << '"';
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                out << '[';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i)
                        out << ", ";
                    render(out, v[i]);
                }
                out << ']';
            } else {
                // Only the map alternative is left for this branch.
                out << '{';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i)
                        out << ", ";
                    out << '"' << v[i].first << "\": ";
                    render(out, v[i].second);
                }
                out << '}';
            }
        },
        static_cast<const EncodableVariant &>(value));
}

} // namespace

std::string EncodableValue::toDebugString() const
{
    std::ostringstream out;
    render(out, *this);
    return out.str();
}

} // namespace larkvale::engine
