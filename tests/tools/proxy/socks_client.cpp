/*
 * Speaks the client side of SOCKS5 to a proxy on the loopback address, so that tests can send TCP,
 * HTTP/1.0 and UDP traffic through it. For TCP it offers one method, no authentication, asks for a
 * connection and hands back the same descriptor as the data stream. The HTTP helper builds on
 * that; the UDP helper does its own handshake, because it needs the relay address from the reply.
 */
#include "tests/tools/proxy/socks_client.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>

namespace larkvale::test {

using proxy::Address;
using proxy::Fd;

namespace {

std::string addressBytes(const std::string &host, std::uint16_t port)
{
    std::string out;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        out += char(1);
        out.append(reinterpret_cast<const char *>(&v4), 4);
    } else {
        out += char(3);
        out += char(host.size());
        out += host;
    }
    // High byte first: 8388 becomes 20 c4.
    out += char(port >> 8);
    out += char(port & 0xff);
    return out;
}

} // namespace

Fd socksConnect(std::uint16_t socksPort, const std::string &host, std::uint16_t port, int *reply)
{
    std::string error;
    Fd fd = proxy::connectTcp(Address::loopback(socksPort), std::nullopt, error);
    unsigned char answer[10];
    // The explicit length of 3 keeps the zero byte, at which a plain C string would end.
    if (!fd || !proxy::writeAll(fd.get(), std::string("\x05\x01\x00", 3)) || !proxy::readExact(fd.get(), answer, 2) ||
        !proxy::writeAll(fd.get(), std::string("\x05\x01\x00", 3) + addressBytes(host, port)) ||
        !proxy::readExact(fd.get(), answer, 4))
        return {};
    // Set before the checks below, so a refused caller learns the code. If the handshake breaks
    // off earlier, the caller's value is left as it was.
    if (reply)
        *reply = answer[1];
    // The bound address and port (4 + 2 bytes) must be consumed, or they would show up as the
    // first bytes of the server's data.
    if (answer[1] != 0 || answer[3] != 1 || !proxy::readExact(fd.get(), answer, 6))
        return {};
    return fd;
}

std::optional<HttpExchange> httpThroughSocks(std::uint16_t socksPort, const std::string &host, std::uint16_t port,
                                             const std::string &path, const std::string &body)
{
    Fd fd = socksConnect(socksPort, host, port);
    if (!fd)
        return std::nullopt;
    // A server that never answers must not hold the test.
    timeval tv{10, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    HttpExchange exchange;
    std::string request = (body.empty() ? "GET " : "POST ") + path + " HTTP/1.0\r\nHost: " + host + "\r\n";
    if (!body.empty())
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    if (!proxy::writeAll(fd.get(), request))
        return std::nullopt;
    exchange.sent = std::int64_t(request.size());
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        exchange.received += n;
        // The size is tested before appending, so the stored text can pass 1 MiB by less than one
        // buffer. The received count goes on regardless.
        if (exchange.response.size() < (1 << 20))
            exchange.response.append(buffer, std::size_t(n));
    }
    return exchange;
}

std::optional<std::string> udpRoundTrip(std::uint16_t socksPort, const std::string &host, std::uint16_t port,
                                        const std::string &payload, std::chrono::milliseconds wait)
{
    std::string error;
    // Has to stay open until the answer is in: a UDP association ends with the TCP connection that
    // asked for it.
    Fd control = proxy::connectTcp(Address::loopback(socksPort), std::nullopt, error);
    unsigned char answer[10];
    if (!control || !proxy::writeAll(control.get(), std::string("\x05\x01\x00", 3)) ||
        !proxy::readExact(control.get(), answer, 2) ||
        !proxy::writeAll(control.get(), std::string("\x05\x03\x00\x01\x00\x00\x00\x00\x00\x00", 10)) ||
        !proxy::readExact(control.get(), answer, 10) || answer[1] != 0 || answer[3] != 1)
        return std::nullopt;
    Address relay;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&relay.storage);
    v4->sin_family = AF_INET;
    // The reply's bytes are already in network order, as sockaddr_in wants them, so nothing is
    // swapped.
    std::memcpy(&v4->sin_addr, answer + 4, 4);
    std::memcpy(&v4->sin_port, answer + 8, 2);
    relay.length = sizeof(sockaddr_in);

    Fd udp = proxy::bindUdp(Address::loopback(0), error);
    // Two reserved bytes and fragment number 0, which marks a datagram that stands alone.
    const std::string datagram = std::string(3, '\0') + addressBytes(host, port) + payload;
    if (!udp || ::sendto(udp.get(), datagram.data(), datagram.size(), 0, relay.raw(), relay.length) < 0)
        return std::nullopt;
    pollfd p{udp.get(), POLLIN, 0};
    if (::poll(&p, 1, int(wait.count())) != 1)
        return std::nullopt;
    char buffer[65536];
    const ssize_t n = ::recv(udp.get(), buffer, sizeof buffer, 0);
    // The answer carries the sender's address in front: RSV RSV FRAG ATYP=1 ADDR(4) PORT(2).
    if (n < 10 || buffer[3] != 1)
        return std::nullopt;
    return std::string(buffer + 10, std::size_t(n) - 10);
}

} // namespace larkvale::test
