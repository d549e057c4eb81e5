#pragma once
// The one reading and writing helper behind every service record: typed optional fields by key.

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace larkvale::api {

using Json = nlohmann::ordered_json;

// A record could not be read: the value under key has the wrong JSON type.
class JsonReadError : public std::runtime_error {
public:
    JsonReadError(const std::string &key, const std::string &expected);
    const std::string &key() const { return m_key; }

private:
    std::string m_key;
};

namespace json {

template<typename T>
concept JsonRecord = requires(const Json &j, const T &t)
{
    {
        T::fromJson(j)
        } -> std::same_as<T>;
    {
        t.toJson()
        } -> std::same_as<Json>;
};

// Converts one JSON value to T, throwing JsonReadError naming key when the type is wrong.
template<typename T> struct Value;

template<> struct Value<QString> {
    static QString read(const Json &v, const std::string &key)
    {
        if (!v.is_string())
            throw JsonReadError(key, "string");
        return QString::fromStdString(v.get_ref<const std::string &>());
    }
    static Json write(const QString &v) { return v.toStdString(); }
};

template<> struct Value<bool> {
    static bool read(const Json &v, const std::string &key)
    {
        if (!v.is_boolean())
            throw JsonReadError(key, "boolean");
        return v.get<bool>();
    }
    static Json write(bool v) { return v; }
};

template<typename T>
requires(std::integral<T> && !std::same_as<T, bool>) struct Value<T> {
    static T read(const Json &v, const std::string &key)
    {
        if (!v.is_number_integer())
            throw JsonReadError(key, "integer");
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (!std::in_range<T>(u))
                throw JsonReadError(key, "integer in range");
            return T(u);
        }
        const auto s = v.get<std::int64_t>();
        if (!std::in_range<T>(s))
            throw JsonReadError(key, "integer in range");
        return T(s);
    }
    static Json write(T v) { return v; }
};

template<> struct Value<double> {
    static double read(const Json &v, const std::string &key)
    {
        if (!v.is_number())
            throw JsonReadError(key, "number");
        return v.get<double>();
    }
    static Json write(double v) { return v; }
};

// Any JSON value, kept as it came.
template<> struct Value<Json> {
    static Json read(const Json &v, const std::string &) { return v; }
    static Json write(const Json &v) { return v; }
};

template<JsonRecord T> struct Value<T> {
    static T read(const Json &v, const std::string &key)
    {
        if (!v.is_object())
            throw JsonReadError(key, "object");
        return T::fromJson(v);
    }
    static Json write(const T &v) { return v.toJson(); }
};

template<typename E> struct Value<QList<E>> {
    static QList<E> read(const Json &v, const std::string &key)
    {
        if (!v.is_array())
            throw JsonReadError(key, "array");
        QList<E> out;
        out.reserve(qsizetype(v.size()));
        for (std::size_t i = 0; i < v.size(); ++i)
            out.append(Value<E>::read(v[i], key + "[" + std::to_string(i) + "]"));
        return out;
    }
    static Json write(const QList<E> &v)
    {
        Json out = Json::array();
        for (const E &e : v)
            out.push_back(Value<E>::write(e));
        return out;
    }
};

// The object a record is read from; anything else fails naming the record.
inline const Json &object(const Json &j, const char *record)
{
    if (!j.is_object())
        throw JsonReadError(record, "object");
    return j;
}

// The field under key: empty when absent or null, T when it has T's JSON type, JsonReadError otherwise.
template<typename T> std::optional<T> read(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    return Value<T>::read(*it, key);
}

// A whole JSON value read as T (a list of records, one record), failing under the given name.
template<typename T> T readValue(const Json &v, const char *name)
{
    return Value<T>::read(v, name);
}

// Writes the field, an absent one as null.
template<typename T> void write(Json &out, const char *key, const std::optional<T> &v)
{
    out[key] = v ? Value<T>::write(*v) : Json(nullptr);
}

// Writes the field only when present.
template<typename T> void writeIfPresent(Json &out, const char *key, const std::optional<T> &v)
{
    if (v)
        out[key] = Value<T>::write(*v);
}

} // namespace json
} // namespace larkvale::api
