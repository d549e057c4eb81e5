#pragma once
// The routing-rule group of a node: its identity and its connection modes in the service's order.

#include "app/api/http/model/acl_config.h"

#include "app/utils/json_fields.h"

#include <QList>
#include <optional>

namespace larkvale::api {

struct AclGroup {
    std::optional<qint64> group_id;
    // Absent when the service sent no list, which is not the same as an empty one.
    std::optional<QList<AclConfig>> acl_config;

    static AclGroup fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const AclGroup &) const = default;
};

} // namespace larkvale::api
