#pragma once
// A minimal SOCKS5 client for tests: a TCP connection through the proxy, and UDP datagrams through an association.

#include "tools/proxy/net.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace larkvale::test {

// Connects to host:port (a name is sent as a name) through the SOCKS5 server on 127.0.0.1:socksPort; an empty
// descriptor with the server's reply code in `reply` on failure.
proxy::Fd socksConnect(std::uint16_t socksPort, const std::string &host, std::uint16_t port, int *reply = nullptr);

struct HttpExchange {
    std::string response;      // everything the server sent back
    std::int64_t sent = 0;     // bytes written after the SOCKS handshake
    std::int64_t received = 0; // bytes read after it
};
// Sends an HTTP/1.0 request (with `body` when not empty, as a POST) and reads until the server closes.
std::optional<HttpExchange> httpThroughSocks(std::uint16_t socksPort, const std::string &host, std::uint16_t port,
                                             const std::string &path, const std::string &body = {});

// A UDP association: sends payload to host:port through the proxy and waits up to `wait` for one answer.
std::optional<std::string> udpRoundTrip(std::uint16_t socksPort, const std::string &host, std::uint16_t port,
                                        const std::string &payload,
                                        std::chrono::milliseconds wait = std::chrono::seconds(5));

} // namespace larkvale::test
