#pragma once
// One line of the data-plan summary; a pair whose title and value are both "line" separates groups.

#include "app/utils/json_fields.h"

#include <QString>

#include <optional>

namespace larkvale::api {

struct PairValue {
    std::optional<QString> title;
    std::optional<QString> value;

    static PairValue fromJson(const Json &j);
    Json toJson() const;

    static PairValue line() { return {QStringLiteral("line"), QStringLiteral("line")}; }
    bool isLine() const { return title == QStringLiteral("line") && value == QStringLiteral("line"); }

    bool operator==(const PairValue &) const = default;
};

} // namespace larkvale::api
