#pragma once
// What an operation handler of the local service receives and answers.

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace larkvale::localservice {

using Json = nlohmann::ordered_json;
// Ordered, decoded name/value pairs as they came.
using Params = std::vector<std::pair<std::string, std::string>>;

// The first value of name, or nullptr.
inline const std::string *findParam(const Params &params, const std::string &name)
{
    for (const auto &[n, v] : params) {
        if (n == name)
            return &v;
    }
    return nullptr;
}

struct OpRequest {
    std::string method;
    std::string op;
    Params query;
    Params form;
    // The host name the client addressed ("localhost" or "127.0.0.1"), for links back to this service.
    std::string host = "127.0.0.1";

    // A form field first, then a query parameter; "" when neither has it.
    std::string param(const std::string &name) const
    {
        if (const auto *v = findParam(form, name))
            return *v;
        if (const auto *v = findParam(query, name))
            return *v;
        return {};
    }
    std::string key() const { return param("_key"); }
    std::string uuid() const { return param("UUID"); }
};

// The envelope the service answers with, and its HTTP status.
struct OpResult {
    int httpStatus = 200;
    Json body;

    static OpResult success(Json data)
    {
        return {200, Json{{"status", "success"}, {"code", 0}, {"message", "success"}, {"data", std::move(data)}}};
    }
    static OpResult fail(int code, const std::string &message)
    {
        return {200, Json{{"status", "fail"}, {"code", code}, {"message", message}}};
    }
};

} // namespace larkvale::localservice
