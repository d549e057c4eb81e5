/*
 * Reads the response envelope from raw text or a parsed document and writes it back. fromBody
 * parses within limits, then fromDocument checks the shape and turns a read error of fromJson into
 * an empty result.
 */
#include "app/api/http/model/resp_simple.h"

#include "app/api/http/model/bounded_json.h"

namespace larkvale::api {

RespSimple RespSimple::fromJson(const Json &j)
{
    const Json &o = json::object(j, "RespSimple");
    RespSimple r;
    r.status = json::read<QString>(o, "status");
    r.code = json::read<int>(o, "code");
    r.message = json::read<QString>(o, "message");
    // Kept as raw JSON, since the content differs by operation and is left to the caller.
    r.data = json::read<Json>(o, "data");
    r.error = json::read<Json>(o, "error");
    return r;
}

std::optional<RespSimple> RespSimple::fromBody(std::string_view body)
{
    const auto j = json::parseBounded(body);
    if (!j)
        return std::nullopt;
    return fromDocument(*j);
}

std::optional<RespSimple> RespSimple::fromDocument(const Json &j)
{
    if (!j.is_object())
        return std::nullopt;
    try {
        // Calling fromJson directly lets JsonReadError reach the caller.
        return fromJson(j);
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

Json RespSimple::toJson() const
{
    Json out = Json::object();
    json::write(out, "status", status);
    json::write(out, "code", code);
    json::write(out, "message", message);
    json::writeIfPresent(out, "data", data);
    json::writeIfPresent(out, "error", error);
    return out;
}

} // namespace larkvale::api
