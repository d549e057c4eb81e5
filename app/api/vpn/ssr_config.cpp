/*
 * Builds the proxy's configuration as JSON. The constructor creates both optional sections, and
 * toJson() mixes the text fields with fixed values.
 */
#include "app/api/vpn/ssr_config.h"

namespace larkvale {

SsrConfig::SsrConfig() : clientSettings(ClientSettings()), overTlsSettings(OverTlsSettings()) {}

nlohmann::ordered_json SsrConfig::toJson() const
{
    // Keys print in the order they are first assigned, so moving a line changes the text.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["password"] = password.toStdString();
    json["method"] = method.toStdString();
    json["protocol"] = protocol.toStdString();
    json["protocol_param"] = "";
    json["obfs"] = obfs.toStdString();
    json["obfs_param"] = "";
    // The proxy expects the text "true" here, not a JSON boolean.
    json["udp"] = "true";
    json["idle_timeout"] = 30;
    json["connect_timeout"] = 6;
    json["udp_timeout"] = 6;
    if (clientSettings)
        json["client_settings"] = clientSettings->toJson();
    // A section reset to nullopt loses its key altogether.
    if (overTlsSettings)
        json["over_tls_settings"] = overTlsSettings->toJson();
    return json;
}

} // namespace larkvale
