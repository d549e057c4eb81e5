/*
 * Converts VersionInfo to and from JSON, field by field. Note that version_code is read as text
 * while update_type is a number, so comparing version codes by size needs a conversion first.
 * Every key is written, even for an absent field.
 */
#include "app/api/http/model/version_info.h"

namespace larkvale::api {

VersionInfo VersionInfo::fromJson(const Json &json)
{
    const Json &o = json::object(json, "VersionInfo");
    VersionInfo v;
    v.version_name = json::read<QString>(o, "version_name");
    v.version_code = json::read<QString>(o, "version_code");
    v.update_type = json::read<qint64>(o, "update_type");
    v.message = json::read<QString>(o, "message");
    v.url = json::read<QString>(o, "url");
    return v;
}

Json VersionInfo::toJson() const
{
    Json out = Json::object();
    json::write(out, "version_name", version_name);
    json::write(out, "version_code", version_code);
    json::write(out, "update_type", update_type);
    json::write(out, "message", message);
    json::write(out, "url", url);
    return out;
}

} // namespace larkvale::api
