/*
 * Builds the tunnel proxy's JSON configuration from a mix of member values and fixed local
 * endpoints.
 */
#include "app/api/vpn/client_settings.h"

namespace larkvale {

nlohmann::ordered_json ClientSettings::toJson() const
{
    // The ordered type keeps the keys in the order assigned below, where plain nlohmann::json
    // would sort them.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["server"] = server.toStdString();
    json["server_port"] = serverPort;
    json["listen_address"] = "127.0.0.1";
    json["listen_port"] = 1080;
    json["bind_ifaddress"] = bindIfaddress.toStdString();
    json["acl_file"] = aclFile.toStdString();
    json["log_file"] = "";
    json["stat_address"] = "127.0.0.1:1090";
    if (!statToken.isEmpty())
        json["stat_token"] = statToken.toStdString();
    return json;
}

} // namespace larkvale
