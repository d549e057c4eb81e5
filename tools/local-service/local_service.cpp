#include "local_service.h"

#include "account_store.h"

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>
#include <openssl/rand.h>

#include <chrono>
#include <stdexcept>

namespace larkvale::localservice {

namespace {

// These codes travel in the JSON body of an answer whose HTTP status is 200.
constexpr int kMissingParameter = 400101;
constexpr int kUnknownOp = 404001;

// Gives 0 to 15 for a hex digit of either case, so 'f' gives 5 + 10 = 15, and -1 for any other
// character, which decode() uses to spot malformed escapes.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes form encoding in one pass. A malformed or cut-off escape is kept as it stands rather than
// refused: "%41" becomes 4 * 16 + 1 = 65, 'A', while "%zz" and a final "%4" stay unchanged.
std::string decode(const std::string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            // Skips the two digits just used; the loop's own increment skips the percent sign.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// name=value pairs joined by "&", decoded, in their order.
Params parsePairs(const std::string &text)
{
    Params out;
    std::size_t start = 0;
    // The bound includes size() so that empty text and a trailing "&" end cleanly: for "a=1&" the
    // second round starts at 4, finds an empty item, skips it and moves start to 5, which ends the
    // loop.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        if (!item.empty()) {
            // Splitting comes before decoding, so an encoded "&" or "=" stays inside its value.
            // Only the first "=" separates: "a=b=c" gives "a" and "b=c", and "flag" gives "flag"
            // with an empty value.
            const std::size_t eq = item.find('=');
            out.emplace_back(decode(item.substr(0, eq)), eq == std::string::npos ? "" : decode(item.substr(eq + 1)));
        }
        start = end + 1;
    }
    return out;
}

void sendJson(httplib::Response &res, int status, const Json &body)
{
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

} // namespace

const std::vector<std::string> &LocalService::baseParameterNames()
{
    // Built once, on the first call. The order matters to handleOp(), which reports the first
    // missing name in this list.
    static const std::vector<std::string> names{"_key",    "UUID", "platform", "lang", "channelPackageId",
                                                "version", "code", "timezone"};
    return names;
}

LocalService::LocalService(ServerCertificate certificate) : m_certs(certificate)
{
    registerAllOps(m_registry);
    // RAND_bytes reports success only with 1. Without random bytes construction fails, so the
    // service never runs with a predictable token.
    unsigned char random[16];
    if (RAND_bytes(random, sizeof random) != 1)
        throw std::runtime_error("local service: no random control token");
    // Each byte becomes two digits, high half first (0xa7 gives "a7"), so 16 bytes make a token of
    // 32 characters.
    static const char hex[] = "0123456789abcdef";
    for (unsigned char b : random) {
        m_controlToken += hex[b >> 4];
        m_controlToken += hex[b & 15];
    }
}

LocalService::~LocalService()
{
    // A std::thread that is still joinable when destroyed ends the program, so the server thread
    // must be joined first.
    stop();
}

long LocalService::tlsConnections() const
{
    // The count lives in the server's TLS context, so it reads 0 before start() and again after
    // stop().
    return m_server ? SSL_CTX_sess_accept_good(m_server->ssl_context()) : 0;
}

int LocalService::start(int port)
{
    if (m_server)
        throw std::runtime_error("local service already started");
    m_server = std::make_unique<httplib::SSLServer>(m_certs.serverCertificate(), m_certs.serverKey());
    if (!m_server->is_valid())
        throw std::runtime_error("local service: TLS setup failed");
    // Handlers may sit in a scripted delay; keep enough workers for the client's parallel connections.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Idle connections stay longer than a test's pause between two requests, so the next request does not race the
    // service closing the connection it reuses.
    m_server->set_keep_alive_timeout(5);
    // Headers and body go out as separate writes; without this each answer waits for the client's delayed ACK.
    m_server->set_tcp_nodelay(true);
    // A short read limit lets stop() return quickly even when a client went quiet mid-request (a test that ended
    // with requests still in flight).
    m_server->set_read_timeout(1, 0);
    installRoutes();
    // Both branches leave a value of 0 or less in m_port on failure: the first call returns the
    // chosen port or a negative number, the second only says whether binding worked.
    if (port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
    } else {
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (m_port <= 0) {
        m_server.reset();
        throw std::runtime_error("local service: cannot bind 127.0.0.1:" + std::to_string(port));
    }
    {
        std::lock_guard lock(m_mutex);
        // An earlier stop() leaves this flag set; unless it is cleared, every scripted delay or
        // gate after a restart would answer 503 at once.
        m_stopping = false;
    }
    // The port is bound before the thread starts, so a bind failure is thrown to the caller of
    // start() instead of being lost on the thread.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Until its loop runs the server ignores stop(), and a stop() then would wait for a loop that never ends.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

void LocalService::stop()
{
    if (!m_server)
        return;
    {
        std::lock_guard lock(m_mutex);
        // Set before the server is told to stop, because its thread ends only after the workers
        // finish, and a worker held at a closed gate would otherwise never finish.
        m_stopping = true;
    }
    m_stopCv.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
}

bool LocalService::pause(int ms)
{
    std::unique_lock lock(m_mutex);
    // wait_for returns the predicate's value, so the negation gives true after a full delay and
    // false when stopping. The mutex is released during the wait, which lets other requests go on.
    return !m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

bool LocalService::waitGate(const std::string &name)
{
    std::unique_lock lock(m_mutex);
    // The condition is tested before sleeping, so a gate opened before the request arrives does
    // not hold it.
    m_stopCv.wait(lock, [this, &name] { return m_stopping || m_openGates.count(name) > 0; });
    return !m_stopping;
}

void LocalService::openGate(const std::string &name)
{
    {
        std::lock_guard lock(m_mutex);
        m_openGates.insert(name);
    }
    // Delays and all gates share one condition variable. Everyone is woken because waking a single
    // thread might pick one that waits for another gate.
    m_stopCv.notify_all();
}

void LocalService::scriptNext(const std::string &opOrPath, ScriptedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_control.scriptNext(opOrPath, std::move(answer));
}

void LocalService::clearScripts()
{
    std::lock_guard lock(m_mutex);
    m_control.clearScripts();
}

std::vector<RecordedRequest> LocalService::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_control.requests();
}

void LocalService::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_control.clearRequests();
}

void LocalService::putFile(const std::string &name, std::string content)
{
    std::lock_guard lock(m_mutex);
    m_files[name] = std::move(content);
}

void LocalService::seedDemo()
{
    std::lock_guard lock(m_mutex);
    area<AccountStore>().seedDemo();
}

void LocalService::installRoutes()
{
    auto &s = *m_server;
    // Runs before any route is matched. Paths outside /_control/ pass without a token; a control
    // path with a missing or wrong one ends here with 403 and is not recorded.
    s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        if (req.path.rfind("/_control/", 0) != 0 || req.get_header_value("X-Larkvale-Control") == m_controlToken)
            return httplib::Server::HandlerResponse::Unhandled;
        sendJson(res, 403, Json{{"ok", false}, {"error", "control token missing or wrong"}});
        return httplib::Server::HandlerResponse::Handled;
    });
    s.Post("/_control/next", [this](const httplib::Request &req, httplib::Response &res) {
        // The key must match what handle() looks up: the operation name for API requests, the path
        // for others. When both parameters are given, "op" wins.
        const std::string key = req.has_param("op") ? req.get_param_value("op") : req.get_param_value("path");
        try {
            const Json j = Json::parse(req.body);
            scriptNext(key, ScriptedAnswer::fromJson(j));
            sendJson(res, 200, Json{{"ok", true}});
        } catch (const std::exception &e) {
            sendJson(res, 400, Json{{"ok", false}, {"error", e.what()}});
        }
    });
    s.Delete("/_control/next", [this](const httplib::Request &, httplib::Response &res) {
        clearScripts();
        sendJson(res, 200, Json{{"ok", true}});
    });
    s.Get("/_control/requests", [this](const httplib::Request &, httplib::Response &res) {
        Json out = Json::array();
        // requests() returns a copy taken under the lock, so building the JSON does not hold up
        // other handlers.
        for (const auto &r : requests())
            out.push_back(r.toJson());
        sendJson(res, 200, out);
    });
    s.Delete("/_control/requests", [this](const httplib::Request &, httplib::Response &res) {
        clearRequests();
        sendJson(res, 200, Json{{"ok", true}});
    });
    s.Put(R"(/_control/files/([^/]+))", [this](const httplib::Request &req, httplib::Response &res) {
        putFile(req.matches[1], req.body);
        sendJson(res, 200, Json{{"ok", true}});
    });
    s.Post("/_control/accounts", [this](const httplib::Request &req, httplib::Response &res) {
        try {
            // Malformed JSON, or a missing email or password, throws and becomes a 400 answer;
            // user_type and vip_expired_date have defaults.
            const Json j = Json::parse(req.body);
            withLock([&](LocalService &self) {
                self.area<AccountStore>().addMember(j.at("email").get<std::string>(),
                                                    j.at("password").get<std::string>(), j.value("user_type", 1),
                                                    j.value("vip_expired_date", std::string()));
                return 0;
            });
            sendJson(res, 200, Json{{"ok", true}});
        } catch (const std::exception &e) {
            sendJson(res, 400, Json{{"ok", false}, {"error", e.what()}});
        }
    });
    // Registered last because the first matching route wins; placed earlier, these patterns would
    // swallow the control requests.
    const auto any = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    s.Get(".*", any);
    s.Post(".*", any);
    s.Put(".*", any);
    s.Delete(".*", any);
}

void LocalService::handle(const httplib::Request &req, httplib::Response &res)
{
    RecordedRequest rec;
    rec.method = req.method;
    rec.target = req.target;
    rec.path = req.path;
    // The query is taken from the raw target, which keeps the order and any duplicates of its
    // pairs and leaves out fields of a form body.
    const std::size_t q = req.target.find('?');
    rec.query = q == std::string::npos ? Params() : parsePairs(req.target.substr(q + 1));
    for (const auto &[n, v] : req.headers)
        rec.headers.emplace_back(n, v);
    rec.body = req.body;

    const auto *op = findParam(rec.query, "op");
    const bool isApi = req.path == "/v1/" || req.path == "/v1";
    // "/v1/?op=x" is looked up as "x", and "/files/a" as "/files/a". An API request without an op
    // falls back to its path.
    const std::string key = isApi && op ? *op : req.path;
    std::optional<ScriptedAnswer> script;
    {
        // Recording and taking the script happen under one lock, so parallel requests are recorded
        // and matched to scripts in the same order. The lock ends before any delay, since pause()
        // and waitGate() lock the mutex themselves.
        std::lock_guard lock(m_mutex);
        m_control.record(rec);
        script = m_control.takeScript(key);
    }

    // The steps build on each other: headers, then delay, then gate, then a dropped or full
    // answer. A script with neither of the last two only adds its headers and waiting, and the
    // request goes on to normal handling.
    if (script) {
        for (const auto &[name, value] : script->headers)
            res.set_header(name, value);
        if ((script->delayMs > 0 && !pause(script->delayMs)) || (!script->gate.empty() && !waitGate(script->gate))) {
            res.status = 503;
            return;
        }
        if (script->drop) {
            const std::string body = script->bodyText();
            // Announces the full length but sends half and then fails the provider, so the client
            // sees the connection break mid-body: a 10-byte body promises 10 bytes and delivers 5.
            // An empty body promises 1024 and delivers none, as a length of 0 would look complete.
            const std::string part = body.substr(0, body.size() / 2);
            const std::size_t length = body.empty() ? 1024 : body.size();
            res.status = script->status.value_or(200);
            res.set_content_provider(length, script->contentType,
                                     [part](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                         if (offset == 0 && !part.empty())
                                             sink.write(part.data(), part.size());
                                         return false;
                                     });
            return;
        }
        if (script->answers()) {
            res.status = script->status.value_or(200);
            res.set_content(script->bodyText(), script->contentType);
            return;
        }
    }

    if (isApi) {
        handleOp(rec, req, res);
        return;
    }
    if (req.method == "GET" && req.path.rfind("/files/", 0) == 0) {
        std::lock_guard lock(m_mutex);
        // "/files/" has 7 characters, so "/files/a.txt" looks up "a.txt".
        const auto it = m_files.find(req.path.substr(7));
        if (it != m_files.end()) {
            res.status = 200;
            res.set_content(it->second, "application/octet-stream");
            return;
        }
    }
    res.status = 404;
    res.set_content("not found", "text/plain");
}

void LocalService::handleOp(const RecordedRequest &rec, const httplib::Request &req, httplib::Response &res)
{
    OpRequest op;
    op.method = req.method;
    if (const auto *name = findParam(rec.query, "op"))
        op.op = *name;
    op.query = rec.query;
    // Links to icons and rule files name the host the client asked, so its trust for this host covers them too.
    if (const std::string host = req.get_header_value("Host"); host.rfind("localhost", 0) == 0)
        op.host = "localhost";
    // Only the start is compared, since the header may go on with a charset.
    const auto type = req.get_header_value("Content-Type");
    if (req.method == "POST" && type.rfind("application/x-www-form-urlencoded", 0) == 0)
        op.form = parsePairs(req.body);

    // A real service refuses a request that does not say who and what is asking.
    for (const auto &name : baseParameterNames()) {
        if (!findParam(rec.query, name)) {
            sendJson(res, 200, OpResult::fail(kMissingParameter, "missing parameter " + name).body);
            return;
        }
    }

    // Held while the operation runs, because handlers use area(). A handler must therefore not
    // call withLock() or another locking method of the service, or it would deadlock.
    std::lock_guard lock(m_mutex);
    const OpHandler *handler = m_registry.find(op.op, op.method);
    if (!handler) {
        // An operation known under another method gets a real 405, while an unknown name gets a
        // failure body with HTTP status 200.
        if (m_registry.knows(op.op))
            sendJson(res, 405, Json{{"status", "fail"}, {"code", 405}, {"message", "method not allowed"}});
        else
            sendJson(res, 200, OpResult::fail(kUnknownOp, "unknown op " + op.op).body);
        return;
    }
    OpResult result;
    // An exception from an operation becomes a 500 answer in the same JSON form as the other
    // failures.
    try {
        result = (*handler)(op, *this);
    } catch (const std::exception &e) {
        result = {500, Json{{"status", "fail"}, {"code", 500}, {"message", e.what()}}};
    }
    sendJson(res, result.httpStatus, result.body);
}

} // namespace larkvale::localservice
