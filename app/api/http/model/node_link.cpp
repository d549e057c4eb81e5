/*
 * Converts NodeLink to and from JSON and picks its name by language. Equality also compares the
 * latency fields, so a measured node differs from the same node written out and read back.
 */
#include "app/api/http/model/node_link.h"

namespace larkvale::api {

std::optional<QString> NodeLink::nodeName(const QString &language) const
{
    // There is no fallback: a missing text in the chosen language gives nothing, even if the other
    // exists.
    return language == QLatin1String("zh") ? node_name_cn : node_name_en;
}

NodeLink NodeLink::fromJson(const Json &json)
{
    const Json &o = json::object(json, "NodeLink");
    // The latency fields keep their defaults, 0 and not measured, as no key is read for them.
    NodeLink n;
    n.node_id = json::read<qint64>(o, "node_id");
    n.node_name_cn = json::read<QString>(o, "node_name_cn");
    n.node_name_en = json::read<QString>(o, "node_name_en");
    n.hostname = json::read<QString>(o, "hostname");
    n.speed_port = json::read<QString>(o, "speed_port");
    n.node_icon = json::read<QString>(o, "node_icon");
    n.node_type = json::read<qint64>(o, "node_type");
    n.proto_type = json::read<qint64>(o, "proto_type");
    n.acl_group = json::read<AclGroup>(o, "acl_group");
    return n;
}

Json NodeLink::toJson() const
{
    // The latency is left out on purpose: a node read back starts unmeasured.
    Json out = Json::object();
    json::write(out, "node_id", node_id);
    json::write(out, "node_name_cn", node_name_cn);
    json::write(out, "node_name_en", node_name_en);
    json::write(out, "hostname", hostname);
    json::write(out, "speed_port", speed_port);
    json::write(out, "node_icon", node_icon);
    json::write(out, "node_type", node_type);
    json::write(out, "proto_type", proto_type);
    // A node without a group gets no "acl_group" key at all.
    json::writeIfPresent(out, "acl_group", acl_group);
    return out;
}

} // namespace larkvale::api
