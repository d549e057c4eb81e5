/*
 * Converts a report between JSON and five 64-bit integers. fromDatagram() decodes the bytes and
 * hands the parsed value to fromJson(), which reads each key through requiredInt(). The first bad
 * key throws, so the caller gets a whole report or none.
 */
#include "app/api/vpn/statdata.h"

#include <QString>

#include <limits>
#include <stdexcept>
#include <string>

namespace larkvale {

namespace {

std::int64_t requiredInt(const nlohmann::ordered_json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end())
        throw std::runtime_error(std::string("Statdata: missing \"") + key + "\"");
    // Tested first because is_number_integer() is true for unsigned values too. The parser stores
    // non-negative integers as unsigned: 9223372036854775807 fits, while 9223372036854775808 would
    // turn negative in the cast and is refused.
    if (it->is_number_unsigned()) {
        if (it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw std::runtime_error(std::string("Statdata: \"") + key + "\" out of range");
        return static_cast<std::int64_t>(it->get<std::uint64_t>());
    }
    // Negative integers pass; 5.0 and "5" do not, as neither is stored as an integer.
    if (!it->is_number_integer())
        throw std::runtime_error(std::string("Statdata: \"") + key + "\" is not an integer");
    return it->get<std::int64_t>();
}

} // namespace

Statdata Statdata::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw std::runtime_error("Statdata: not an object");
    Statdata data;
    data.beginTime = requiredInt(json, "begin_time");
    data.tSentData = requiredInt(json, "t_sent_data");
    data.tRecvData = requiredInt(json, "t_recv_data");
    data.tx = requiredInt(json, "tx");
    data.rx = requiredInt(json, "rx");
    return data;
}

Statdata Statdata::fromDatagram(const QByteArray &payload)
{
    // Latin-1 gives every byte a character, so decoding itself cannot fail.
    const QString text = QString::fromLatin1(payload).trimmed();
    // parse() throws nlohmann::json::parse_error on bad text.
    return fromJson(nlohmann::ordered_json::parse(text.toStdString()));
}

nlohmann::ordered_json Statdata::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["begin_time"] = beginTime;
    json["t_sent_data"] = tSentData;
    json["t_recv_data"] = tRecvData;
    json["tx"] = tx;
    json["rx"] = rx;
    return json;
}

} // namespace larkvale
