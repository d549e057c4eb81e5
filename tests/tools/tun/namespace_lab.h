#pragma once
// Two network namespaces joined by a veth pair: "client", where the tunnel runs, and "internet", one router hop
// away, with Debian's ss-server, a web server, a UDP echo and a resolver on it. Nothing of the machine's own network
// is touched, and everything is removed again when the lab goes.

#include "tools/proxy/net.h"
#include "tools/proxy/shadowsocks_process.h"
#include "tools/tun/system_command.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace larkvale::test {

class NamespaceLab {
public:
    static constexpr const char *kWebAddress = "198.51.100.10"; // web server, UDP echo and ss-server
    static constexpr const char *kResolverAddress = "198.51.100.53";
    static constexpr const char *kClientAddress = "10.233.0.1";
    static constexpr const char *kRouterAddress = "10.233.0.2"; // the client's resolver: on its local network
    static constexpr const char *kName = "internet.test";        // the resolver knows only this name
    static constexpr std::uint16_t kServerPort = 8388;
    static constexpr std::uint16_t kEchoPort = 7;

    // Why a lab cannot be built on this machine (not root, no namespaces, no TUN, no ss-server); empty when it can.
    static std::string unavailable();

    NamespaceLab();
    ~NamespaceLab();
    NamespaceLab(const NamespaceLab &) = delete;
    NamespaceLab &operator=(const NamespaceLab &) = delete;

    // Empty when the lab is up.
    const std::string &error() const { return m_error; }

    // Moves the calling thread into the client namespace; what it starts from then on lives there too.
    bool enterClient() const;
    // `ip netns exec <client> args...`: a program that knows nothing of proxies, as the user runs it.
    tun::CommandResult inClient(const std::vector<std::string> &args) const;
    // A UDP datagram to the echo from inside the client; the echoed text, or empty after `waitMs`.
    std::string udpEcho(const std::string &payload, int waitMs = 5000) const;

    // Addresses the servers saw their peers come from, oldest first.
    std::vector<std::string> webPeers() const;
    std::vector<std::string> resolverPeers() const;
    std::vector<std::string> echoPeers() const;

    // The client's rules, routes of every table, links and nftables ruleset, as text.
    std::string clientNetwork() const;

    // The tunnel document the client would write for the lab's server.
    nlohmann::json document() const;

private:
    void serveInternet();
    void serveWeb(proxy::Fd listener);
    void serveUdp(proxy::Fd socket, bool resolver);
    void record(std::vector<std::string> &into, const std::string &peer);
    bool run(const std::vector<std::string> &args);

    std::string m_client;
    std::string m_internet;
    std::string m_error;
    int m_clientFd = -1;
    int m_internetFd = -1;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_internetUp = false;
    std::vector<std::string> m_webPeers, m_resolverPeers, m_echoPeers;
    std::thread m_internetThread;
    std::vector<std::thread> m_servers;
};

} // namespace larkvale::test
