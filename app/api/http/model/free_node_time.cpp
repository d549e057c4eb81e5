/*
 * Converts FreeNodeTime to and from JSON, keeping both times as text; the braces in fromJson fill
 * the fields in declaration order.
 */
#include "app/api/http/model/free_node_time.h"

namespace larkvale::api {

FreeNodeTime FreeNodeTime::fromJson(const Json &json)
{
    const Json &o = json::object(json, "FreeNodeTime");
    return {json::read<QString>(o, "created_at"), json::read<QString>(o, "expired_at")};
}

Json FreeNodeTime::toJson() const
{
    Json out = Json::object();
    json::write(out, "created_at", created_at);
    json::write(out, "expired_at", expired_at);
    return out;
}

} // namespace larkvale::api
