#pragma once
// The proxy's own way to the server: ss-local (and its plugin) talk to a loopback port of ours, and we open the
// real connections from the bind address, so they leave through the physical adapter and never loop into a tunnel.

#include "tools/proxy/net.h"

#include <functional>
#include <optional>
#include <string>

namespace larkvale::proxy {

class Egress {
public:
    using Say = std::function<void(const std::string &)>;

    Egress(std::string server, std::uint16_t serverPort, std::optional<Address> bindAddress, Say say);

    // Binds TCP and UDP on the same free loopback port; false (with the reason) when none can be had.
    bool open(std::string &error);
    std::uint16_t port() const { return m_port; }
    // Serve on threads of their own until the process ends.
    void start();

private:
    std::optional<Address> server(int socketType);
    void serveTcp();
    void serveUdp();

    std::string m_server;
    std::uint16_t m_serverPort;
    std::optional<Address> m_bind;
    Say m_say;
    Fd m_tcp;
    Fd m_udp;
    std::uint16_t m_port = 0;
};

} // namespace larkvale::proxy
