#pragma once
// A value that can cross a channel: null, bool, int32, int64, double, UTF-8 string, list or string-keyed map.

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace larkvale::engine {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
// Insertion order is kept: the receiving side sees the keys in the order they were written.
using EncodableMap = std::vector<std::pair<std::string, EncodableValue>>;

using EncodableVariant =
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string, EncodableList, EncodableMap>;

class EncodableValue : public EncodableVariant {
public:
    using EncodableVariant::EncodableVariant;
    EncodableValue() = default;
    // Without these a string literal would silently become a bool.
    EncodableValue(const char *text) : EncodableVariant(std::string(text)) {}
    EncodableValue(std::string_view text) : EncodableVariant(std::string(text)) {}
    EncodableValue(const QString &text) : EncodableVariant(text.toStdString()) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    bool isString() const { return std::holds_alternative<std::string>(*this); }
    bool isMap() const { return std::holds_alternative<EncodableMap>(*this); }
    bool isList() const { return std::holds_alternative<EncodableList>(*this); }

    // The first value stored under key when this is a map, otherwise null.
    const EncodableValue *find(std::string_view key) const;
    // The string stored under key when this is a map holding a string there.
    const std::string *findString(std::string_view key) const;

    // A readable rendering for diagnostics and test failures.
    std::string toDebugString() const;

    friend bool operator==(const EncodableValue &a, const EncodableValue &b)
    {
        return static_cast<const EncodableVariant &>(a) == static_cast<const EncodableVariant &>(b);
    }
};

} // namespace larkvale::engine
