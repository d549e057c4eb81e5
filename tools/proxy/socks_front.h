#pragma once
// The SOCKS5 server local programs talk to: CONNECT and UDP ASSOCIATE, each destination sent direct or through
// ss-local as the routing rules say, with every byte counted.

#include "tools/proxy/acl.h"
#include "tools/proxy/net.h"
#include "tools/proxy/relay.h"

#include <functional>
#include <optional>
#include <string>

namespace larkvale::proxy {

class SocksFront {
public:
    using Say = std::function<void(const std::string &)>;

    // ssLocalPort: ss-local's SOCKS5 port on loopback; bindAddress: source of direct connections.
    SocksFront(const Acl &acl, std::uint16_t ssLocalPort, std::optional<Address> bindAddress, Traffic &traffic,
               Say say);

    // Accepts on listener until it fails; each client is served on a thread of its own.
    void serve(Fd listener);

private:
    struct Target {
        std::string host;
        std::uint16_t port = 0;
        std::string request; // the request as the client sent it, to hand on to ss-local
    };
    void handle(Fd client);
    std::optional<Target> readRequest(int client, std::uint8_t &command);
    Fd connectDirect(const Target &target, std::uint8_t &reply);
    Fd connectThroughServer(const Target &target, std::uint8_t &reply);
    void associate(Fd control);
    void warnOnce(const std::string &line);

    const Acl &m_acl;
    std::uint16_t m_ssLocalPort;
    std::optional<Address> m_bind;
    Traffic &m_traffic;
    Say m_say;
    std::atomic<std::int64_t> m_lastWarning{0};
    static constexpr int kMaxClients = 2048;
    std::atomic<int> m_clients{0};
};

// SOCKS5 UDP header helpers: length of the header at the start of data (0 when malformed), and the destination.
std::size_t udpHeaderLength(const unsigned char *data, std::size_t size, std::string *host = nullptr,
                            std::uint16_t *port = nullptr);
std::string udpHeaderFor(const Address &from);

} // namespace larkvale::proxy
