#pragma once
// The local service's demo nodes with their probe endpoints, routing-rule groups, icons and tunnel parameters.

#include "node_servers.h"
#include "op_types.h"
#include "probes.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace larkvale::localservice {

class LocalService;

struct DemoNode {
    int id = 0;
    std::string nameCn;
    std::string nameEn;
    std::string flag;  // icon file flag_<flag>.svg
    int type = 0;      // 0 free, 1 member, 2 VIP
    int protoType = 1; // 2: TLS probe, else UDP echo
    int groupId = 1;
    ProbeBehaviour probe; // how its probe endpoint answers at start
    NodeTunnel tunnel;    // what its Shadowsocks server speaks
};

// Made on first use (under the service lock); starts one loopback probe endpoint per demo node.
class NodeStore {
public:
    NodeStore();

    // The key and IV texts of the tunnel parameters (LARKVALE_TUNNEL_KEY / LARKVALE_TUNNEL_IV override them).
    static std::string tunnelKey();
    static std::string tunnelIv();
    // Base64 of the Base64 text of the AES-256-CBC ciphertext of plain.
    static std::string encryptTunnelParameters(const std::string &plain, const std::string &key, const std::string &iv);

    // The node list as the service sends it; iconBase is "https://127.0.0.1:<port>".
    Json nodeList(const std::string &iconBase) const;
    // The recommended node: the first free one.
    Json defaultNode(const std::string &iconBase) const;
    const DemoNode *find(int id) const;
    // The tunnel parameters of a node as JSON, pointing at its server, which is started first if need be.
    Json vpnConfig(const DemoNode &node, const TestCertificates &certificates);
    NodeServers &servers() { return m_servers; }

    // Probe endpoints by node id, for tests that change how a node answers.
    UdpEchoProbe *udpProbe(int id);
    TlsProbe *tlsProbe(int id);

    // Routing-rule files (name → content) that the groups refer to, and the icons.
    static std::vector<std::pair<std::string, std::string>> files();

private:
    Json nodeJson(const DemoNode &node, const std::string &iconBase) const;
    Json groupJson(int groupId, const std::string &iconBase) const;

    std::vector<DemoNode> m_nodes;
    std::map<int, std::unique_ptr<UdpEchoProbe>> m_udp;
    std::map<int, std::unique_ptr<TlsProbe>> m_tls;
    NodeServers m_servers;
};

// Puts the demo's icons and rule files on the service and starts the probe endpoints. Call without the lock.
void seedNodeDemo(LocalService &service);

} // namespace larkvale::localservice
