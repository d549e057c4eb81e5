#pragma once
// The listeners that nftables hands the machine's captured connections to (tproxy), and how each one reaches the
// SOCKS server: a TCP connection becomes a CONNECT, a UDP flow (one source address and port) an association.

#include "tools/proxy/net.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace larkvale::tun {

struct TransparentSettings {
    proxy::Address socks;    // CONNECT
    proxy::Address socksUdp; // UDP ASSOCIATE
    // Where name look-ups addressed to a resolver the server cannot reach (a private or link-local address, as
    // home routers have) are sent instead.
    proxy::Address fallbackResolver;
};

// True for addresses a server on the Internet cannot reach: private, shared, link-local and loopback ranges.
bool isPrivateAddress(const proxy::Address &address);

class Transparent {
public:
    using Say = std::function<void(const std::string &)>;

    Transparent(TransparentSettings settings, Say say);

    // The two listeners on 127.0.0.1 (any free ports); false with the reason when the system refuses them.
    bool listen(std::string &error);
    std::uint16_t tcpPort() const;
    std::uint16_t udpPort() const;

    // Serves both listeners on threads of their own, for the life of the process.
    void start();

private:
    void serveTcp();
    void handleTcp(proxy::Fd client);
    void serveUdp();

    TransparentSettings m_settings;
    Say m_say;
    proxy::Fd m_tcp;
    proxy::Fd m_udp;
    std::atomic<int> m_connections{0};
    static constexpr int kMaxConnections = 4096;
};

} // namespace larkvale::tun
