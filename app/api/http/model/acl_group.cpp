/*
 * Converts AclGroup to and from JSON, leaving "acl_config" out when the list is absent, so that an
 * absent list and an empty one stay distinct.
 */
#include "app/api/http/model/acl_group.h"

namespace larkvale::api {

AclGroup AclGroup::fromJson(const Json &json)
{
    const Json &o = json::object(json, "AclGroup");
    AclGroup g;
    g.group_id = json::read<qint64>(o, "group_id");
    g.acl_config = json::read<QList<AclConfig>>(o, "acl_config");
    return g;
}

Json AclGroup::toJson() const
{
    Json out = Json::object();
    json::write(out, "group_id", group_id);
    json::writeIfPresent(out, "acl_config", acl_config);
    return out;
}

} // namespace larkvale::api
