#pragma once
// The service API stand-in: an HTTPS server on 127.0.0.1 with the account and later operations, scriptable by tests.

#include "op_registry.h"
#include "service_control.h"
#include "test_certificates.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

namespace larkvale::localservice {

class LocalService {
public:
    // The base parameters every "/v1/" request must carry in its query.
    static const std::vector<std::string> &baseParameterNames();

    explicit LocalService(ServerCertificate certificate = ServerCertificate::Valid);
    ~LocalService();
    LocalService(const LocalService &) = delete;
    LocalService &operator=(const LocalService &) = delete;

    // Listens on 127.0.0.1:port (0: an ephemeral port) on a thread of its own; returns the port.
    // Throws std::runtime_error when the port cannot be bound.
    int start(int port = 0);
    void stop();
    int port() const { return m_port; }

    const TestCertificates &certificates() const { return m_certs; }
    // Requests under /_control/ must carry it in the header "X-Larkvale-Control": recorded requests hold session
    // keys, so no other program on the machine may read or script them.
    const std::string &controlToken() const { return m_controlToken; }
    bool writeCaPem(const std::string &path) const { return m_certs.writeCaPem(path); }

    // Control, also reachable over HTTP under /_control/.
    void scriptNext(const std::string &opOrPath, ScriptedAnswer answer);
    void clearScripts();
    // Lets every answer held behind this gate go, now and later.
    void openGate(const std::string &name);
    std::vector<RecordedRequest> requests() const;
    void clearRequests();
    // TLS connections accepted since start, whether or not a request came over them.
    long tlsConnections() const;
    // Served at GET /files/<name>.
    void putFile(const std::string &name, std::string content);
    void seedDemo();

    // Runs f(service) under the service lock (the lock handlers run under).
    template<typename F> auto withLock(F f)
    {
        std::lock_guard lock(m_mutex);
        return f(*this);
    }

    // The state object of one area (accounts, nodes, ...), made on first use. Call under the service lock.
    template<typename T> T &area()
    {
        auto &slot = m_areas[std::type_index(typeid(T))];
        if (!slot)
            slot = std::shared_ptr<void>(new T(), [](void *p) { delete static_cast<T *>(p); });
        return *static_cast<T *>(slot.get());
    }

private:
    void installRoutes();
    void handle(const httplib::Request &req, httplib::Response &res);
    void handleOp(const RecordedRequest &rec, const httplib::Request &req, httplib::Response &res);
    // Waits, waking early when the service stops; false when stopping.
    bool pause(int ms);
    // Waits for the gate to open; false when the service stops first.
    bool waitGate(const std::string &name);

    TestCertificates m_certs;
    std::string m_controlToken;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopCv;
    bool m_stopping = false;
    OpRegistry m_registry;
    ServiceControl m_control;
    std::map<std::string, std::string> m_files;
    std::set<std::string> m_openGates;
    std::map<std::type_index, std::shared_ptr<void>> m_areas;
};

} // namespace larkvale::localservice
