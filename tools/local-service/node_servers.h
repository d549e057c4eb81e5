#pragma once
// Real Shadowsocks servers (Debian's ss-server, with the obfs or v2ray plugin) on loopback, one per demo node,
// started when a node's tunnel parameters are first asked for and ended with the service.

#include "test_certificates.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace larkvale::proxy {
class ShadowsocksProcess;
}

namespace larkvale::localservice {

// What a node's server speaks; the client's tunnel parameters say the same.
struct NodeTunnel {
    std::string method;
    std::string password;
    std::string obfs;     // "plain", or an http or tls style name for the obfs plugin
    bool overTls = false; // TLS with web sockets through the v2ray plugin
};

class NodeServers {
public:
    // The host name that the over-TLS servers' certificate is made for.
    static constexpr const char *kOverTlsDomain = "localhost";

    NodeServers();
    ~NodeServers();
    NodeServers(const NodeServers &) = delete;
    NodeServers &operator=(const NodeServers &) = delete;

    // The node's server port on 127.0.0.1, starting the server first if needed; 0 when it cannot be started (the
    // reason went to standard error). Thread-safe.
    int ensure(int nodeId, const NodeTunnel &tunnel, const TestCertificates &certificates);
    // Ends every server.
    void stopAll();
    // Ends one node's server but keeps its port and settings, as a server that went down; false when it never ran.
    bool stop(int nodeId);
    // Starts a stopped node's server again on its old port; false when it cannot.
    bool restart(int nodeId);

    // Outbound connections of the servers leave from this address (LARKVALE_DEMO_NODE_OUTBOUND), so a test can
    // tell traffic that came through a node from traffic that went direct.
    static std::string outboundAddress();

private:
    struct Server {
        std::unique_ptr<proxy::ShadowsocksProcess> process;
        int port = 0;
        std::string config;
        std::vector<std::string> arguments;
    };
    bool writeCertificates(const TestCertificates &certificates);
    static bool launch(int nodeId, Server &server);

    std::mutex m_mutex;
    std::map<int, Server> m_servers;
    std::string m_dir; // private directory with the over-TLS certificate and key
};

} // namespace larkvale::localservice
