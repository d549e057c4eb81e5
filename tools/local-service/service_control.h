#pragma once
// What a test scripts and inspects: the next answers per operation or path, and the requests received.

#include "op_types.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace larkvale::localservice {

// An answer forced on the next request of one operation. Only a delay: the real answer follows it.
struct ScriptedAnswer {
    std::optional<int> status;
    // Sent as it is (a string) or serialised (any other JSON value).
    std::optional<Json> body;
    std::string contentType = "application/json";
    int delayMs = 0;
    // Held until the test opens the gate of this name (LocalService::openGate) or the service stops: a late
    // answer that does not depend on how fast the machine is.
    std::string gate;
    // Headers go out, then part of the body at most, then the connection is closed.
    bool drop = false;
    // Extra response headers, e.g. a redirect's Location.
    std::vector<std::pair<std::string, std::string>> headers;

    // {"status":..., "body":..., "content_type":..., "delay_ms":..., "drop":...}; throws on wrong types.
    static ScriptedAnswer fromJson(const Json &j);
    bool answers() const { return status || body || drop; }
    std::string bodyText() const;
};

struct RecordedRequest {
    std::string method;
    // Path and query as received, still encoded.
    std::string target;
    std::string path;
    Params query;
    Params headers;
    std::string body;

    Json toJson() const;
};

class ServiceControl {
public:
    // The newest requests kept; older ones are dropped so a long-running service does not grow without end.
    static constexpr std::size_t kMaxRecorded = 2000;

    // key: an operation name ("login") or a path ("/files/a.acl").
    void scriptNext(const std::string &key, ScriptedAnswer answer);
    std::optional<ScriptedAnswer> takeScript(const std::string &key);
    void clearScripts();

    void record(RecordedRequest request);
    std::vector<RecordedRequest> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    std::map<std::string, std::deque<ScriptedAnswer>> m_scripts;
    std::vector<RecordedRequest> m_requests;
};

} // namespace larkvale::localservice
