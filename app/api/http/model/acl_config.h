#pragma once
// One connection mode of a node with the routing-rule file that goes with it.

#include "app/api/http/model/link_mode.h"

#include <QString>

#include "app/utils/json_fields.h"

#include <optional>

namespace larkvale::api {

struct AclConfig {
    std::optional<LinkMode> mode;
    // File name of the rule file, without directory.
    std::optional<QString> file_name;
    std::optional<QString> url;
    // Lower-case hexadecimal CRC-32 of the current rule file, compared as text.
    std::optional<QString> crc32;

    static AclConfig fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const AclConfig &) const = default;
};

} // namespace larkvale::api
