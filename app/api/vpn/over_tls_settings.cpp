/*
 * Reads and writes the TLS transport settings as a JSON object with three keys. Reading is strict:
 * fromJson() finds and type-checks each key before it copies a value, so a caller gets either a
 * complete object or an exception.
 */
#include "app/api/vpn/over_tls_settings.h"

#include "app/utils/app_settings.h"

#include <stdexcept>
#include <string>

namespace larkvale {

namespace {

// Returns a reference into json, so the document must outlive its use; fromJson() copies the
// values out before it returns.
const nlohmann::ordered_json &required(const nlohmann::ordered_json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end())
        throw std::runtime_error(std::string("over_tls_settings: missing \"") + key + "\"");
    return *it;
}

} // namespace

OverTlsSettings::OverTlsSettings() : serverDomain(appSettings().value(QString::fromLatin1(setting_keys::overTlsDomain)))
{
}

OverTlsSettings OverTlsSettings::fromJson(const nlohmann::ordered_json &json)
{
    // Tested first because find() on a non-object finds nothing, which would be reported as a
    // missing "enable".
    if (!json.is_object())
        throw std::runtime_error("over_tls_settings: not an object");
    OverTlsSettings settings;
    const auto &enable = required(json, "enable");
    // Tested before get(), whose own exception would not name the key. The number 1 is refused
    // here, not taken as true.
    if (!enable.is_boolean())
        throw std::runtime_error("over_tls_settings: \"enable\" is not a boolean");
    const auto &domain = required(json, "server_domain");
    if (!domain.is_string())
        throw std::runtime_error("over_tls_settings: \"server_domain\" is not a string");
    const auto &path = required(json, "path");
    if (!path.is_string())
        throw std::runtime_error("over_tls_settings: \"path\" is not a string");
    settings.enable = enable.get<bool>();
    settings.serverDomain = QString::fromStdString(domain.get<std::string>());
    settings.path = QString::fromStdString(path.get<std::string>());
    return settings;
}

nlohmann::ordered_json OverTlsSettings::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["enable"] = enable;
    json["server_domain"] = serverDomain.toStdString();
    json["path"] = path.toStdString();
    return json;
}

} // namespace larkvale
