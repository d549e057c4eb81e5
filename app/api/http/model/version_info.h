#pragma once
// One client version: the service's latest offer, or the running client's own.

#include "app/utils/json_fields.h"

#include <QString>

#include <optional>

namespace larkvale::api {

struct VersionInfo {
    // "major[.minor[.patch]][-pre-release][+build]".
    std::optional<QString> version_name;
    // Build number, sent as a JSON string.
    std::optional<QString> version_code;
    // Carried and logged only; every update is offered the same way.
    std::optional<qint64> update_type;
    // Release notes shown in the upgrade dialog.
    std::optional<QString> message;
    // Download page, opened in the browser.
    std::optional<QString> url;

    static VersionInfo fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const VersionInfo &) const = default;
};

} // namespace larkvale::api
