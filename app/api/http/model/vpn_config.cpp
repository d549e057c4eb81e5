/*
 * Converts tunnel parameters between JSON and a struct of optionals, using the same seven keys in
 * both directions, so a key renamed in one method has to be renamed in the other.
 */
#include "app/api/http/model/vpn_config.h"

namespace larkvale::api {

VpnConfig VpnConfig::fromJson(const Json &json)
{
    const Json &o = json::object(json, "VpnConfig");
    VpnConfig c;
    c.hostname = json::read<QString>(o, "hostname");
    c.port = json::read<qint64>(o, "port");
    c.password = json::read<QString>(o, "password");
    c.method = json::read<QString>(o, "method");
    c.protocol = json::read<QString>(o, "protocol");
    c.obfs = json::read<QString>(o, "obfs");
    c.over_tls_settings = json::read<OverTlsSettings>(o, "over_tls_settings");
    return c;
}

Json VpnConfig::toJson() const
{
    Json out = Json::object();
    json::write(out, "hostname", hostname);
    json::write(out, "port", port);
    json::write(out, "password", password);
    json::write(out, "method", method);
    json::write(out, "protocol", protocol);
    json::write(out, "obfs", obfs);
    // Goes through writeIfPresent, unlike the six fields above, so that unset TLS settings add no
    // key to the output.
    json::writeIfPresent(out, "over_tls_settings", over_tls_settings);
    return out;
}

} // namespace larkvale::api
