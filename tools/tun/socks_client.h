#pragma once
// The SOCKS5 client side of the adapter: one CONNECT per captured TCP connection, one UDP ASSOCIATE per flow.

#include "tools/proxy/net.h"

#include <optional>
#include <string>

namespace larkvale::tun {

// A TCP connection to target through the SOCKS5 server; empty with the reason in `error` on failure.
proxy::Fd socksConnect(const proxy::Address &server, const proxy::Address &target, std::string &error);

struct Association {
    proxy::Fd control; // the association lives as long as this TCP connection
    proxy::Fd udp;     // connected to the server's relay; datagrams carry the SOCKS5 UDP header
};
std::optional<Association> socksAssociate(const proxy::Address &server, std::string &error);

} // namespace larkvale::tun
