#pragma once
// One help article as the service sends it, and one configuration text ("tip").

#include "app/utils/json_fields.h"

#include <QString>

#include <optional>

namespace larkvale::api {

struct HelpItem {
    std::optional<QString> title;
    std::optional<QString> detail;

    static HelpItem fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const HelpItem &) const = default;
};

struct TipsItem {
    std::optional<QString> cfg_key;
    std::optional<QString> cfg_val;

    static TipsItem fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const TipsItem &) const = default;
};

} // namespace larkvale::api
