/*
 * Converts AclConfig to and from JSON, with the mode handled as a nested LinkMode; an absent mode
 * leaves its key out, while the three texts always get a key.
 */
#include "app/api/http/model/acl_config.h"

namespace larkvale::api {

AclConfig AclConfig::fromJson(const Json &json)
{
    const Json &o = json::object(json, "AclConfig");
    AclConfig c;
    c.mode = json::read<LinkMode>(o, "mode");
    c.file_name = json::read<QString>(o, "file_name");
    c.url = json::read<QString>(o, "url");
    c.crc32 = json::read<QString>(o, "crc32");
    return c;
}

Json AclConfig::toJson() const
{
    Json out = Json::object();
    json::writeIfPresent(out, "mode", mode);
    json::write(out, "file_name", file_name);
    json::write(out, "url", url);
    json::write(out, "crc32", crc32);
    return out;
}

} // namespace larkvale::api
