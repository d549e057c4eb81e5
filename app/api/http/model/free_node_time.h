#pragma once
// Today's free allowance: when it started and when it runs out.

#include <QString>

#include "app/utils/json_fields.h"

#include <optional>

namespace larkvale::api {

struct FreeNodeTime {
    // ISO 8601 date and time; local time when there is no zone designator.
    std::optional<QString> created_at;
    std::optional<QString> expired_at;

    static FreeNodeTime fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const FreeNodeTime &) const = default;
};

} // namespace larkvale::api
