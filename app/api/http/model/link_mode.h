#pragma once
// How one connection mode is presented: its identity, icon, and name and description in both languages.

#include <QString>

#include "app/utils/json_fields.h"

#include <optional>

namespace larkvale::api {

struct LinkMode {
    std::optional<QString> id;
    // Carried and stored, not interpreted.
    std::optional<qint64> type;
    std::optional<QString> icon;
    std::optional<QString> name_cn;
    std::optional<QString> name_en;
    std::optional<QString> desc_cn;
    std::optional<QString> desc_en;

    // Chinese exactly when the language is "zh"; absent when the service left that text out.
    std::optional<QString> name(const QString &language) const;
    std::optional<QString> desc(const QString &language) const;

    static LinkMode fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const LinkMode &) const = default;
};

} // namespace larkvale::api
