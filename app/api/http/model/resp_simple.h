#pragma once
// The service's response envelope; on the GET side also the error a failed request carries.

#include "app/utils/json_fields.h"

#include <QString>

#include <optional>
#include <string_view>

namespace larkvale::api {

struct RespSimple {
    std::optional<QString> status;
    std::optional<int> code;
    std::optional<QString> message;
    std::optional<Json> data;
    std::optional<Json> error;

    static RespSimple fromJson(const Json &j);
    // The envelope an answer's body holds, or nothing when the body is not one (not JSON, not an object, a field
    // of the wrong type).
    static std::optional<RespSimple> fromBody(std::string_view body);
    // The same from a document already parsed (within the limits of bounded_json.h).
    static std::optional<RespSimple> fromDocument(const Json &document);
    // "status", "code" and "message" always; "data" and "error" only when present.
    Json toJson() const;

    bool isSuccess() const { return status && *status == QStringLiteral("success"); }
};

} // namespace larkvale::api
