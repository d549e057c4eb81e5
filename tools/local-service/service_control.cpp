/*
 * Holds scripted answers and a bounded log of requests. Answers parsed by fromJson wait in a queue
 * per key, and takeScript hands each out once, oldest first. None of these methods takes a lock.
 */
#include "service_control.h"

#include <stdexcept>

namespace larkvale::localservice {

ScriptedAnswer ScriptedAnswer::fromJson(const Json &j)
{
    if (!j.is_object())
        throw std::invalid_argument("script must be an object");
    ScriptedAnswer a;
    // A null status or body counts as absent, whereas a null gate, for example, makes get throw.
    if (j.contains("status") && !j["status"].is_null())
        a.status = j["status"].get<int>();
    if (j.contains("body") && !j["body"].is_null())
        a.body = j["body"];
    if (j.contains("content_type"))
        a.contentType = j["content_type"].get<std::string>();
    if (j.contains("delay_ms"))
        a.delayMs = j["delay_ms"].get<int>();
    if (j.contains("gate"))
        a.gate = j["gate"].get<std::string>();
    if (j.contains("drop"))
        a.drop = j["drop"].get<bool>();
    if (j.contains("headers"))
        for (const auto &[name, value] : j["headers"].items())
            a.headers.emplace_back(name, value.get<std::string>());
    return a;
}

std::string ScriptedAnswer::bodyText() const
{
    if (!body)
        return {};
    // A string goes out without JSON quotes; any other value is sent as its compact JSON text.
    return body->is_string() ? body->get<std::string>() : body->dump();
}

Json RecordedRequest::toJson() const
{
    auto pairs = [](const Params &p) {
        Json out = Json::array();
        // Pairs become two-element arrays, not object members, so repeated names and their order
        // survive.
        for (const auto &[n, v] : p)
            out.push_back(Json::array({n, v}));
        return out;
    };
    return Json{{"method", method},      {"target", target},          {"path", path},
                {"query", pairs(query)}, {"headers", pairs(headers)}, {"body", body}};
}

void ServiceControl::scriptNext(const std::string &key, ScriptedAnswer answer)
{
    m_scripts[key].push_back(std::move(answer));
}

std::optional<ScriptedAnswer> ServiceControl::takeScript(const std::string &key)
{
    const auto it = m_scripts.find(key);
    // A queue that has been used up stays in the map, hence the second test.
    if (it == m_scripts.end() || it->second.empty())
        return std::nullopt;
    ScriptedAnswer a = std::move(it->second.front());
    it->second.pop_front();
    return a;
}

void ServiceControl::clearScripts()
{
    m_scripts.clear();
}

void ServiceControl::record(RecordedRequest request)
{
    // Drops the oldest quarter in one go, so the rest is not shifted on every request. With a
    // limit of 400, 100 would go and 301 remain after the new one.
    if (m_requests.size() >= kMaxRecorded)
        m_requests.erase(m_requests.begin(), m_requests.begin() + kMaxRecorded / 4);
    m_requests.push_back(std::move(request));
}

} // namespace larkvale::localservice
