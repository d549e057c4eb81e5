/*
 * Speaks the client side of SOCKS5 over a fresh TCP connection to the server. Both entry points go
 * through request(), which sends the greeting and one command and parses the reply. socksConnect()
 * then hands over that same connection as the data stream, while socksAssociate() keeps it as the
 * control channel and connects a UDP socket to the relay address from the reply.
 */
#include "tools/tun/socks_client.h"

#include "tools/proxy/socks_front.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>

namespace larkvale::tun {

using proxy::Address;
using proxy::Fd;

namespace {

constexpr auto kHandshakeLimit = std::chrono::seconds(10);

// Greeting without authentication, then the request; returns the address the server reports.
std::optional<Address> request(int fd, char command, const Address &target, std::string &error)
{
    unsigned char answer[4];
    // The explicit length matters: the greeting ends in a zero byte that a plain C string would
    // lose.
    if (!proxy::writeAll(fd, std::string("\x05\x01\x00", 3)) || !proxy::readExact(fd, answer, 2) ||
        answer[0] != 5 || answer[1] != 0) {
        error = "the SOCKS server refused the greeting";
        return std::nullopt;
    }
    // The UDP header is RSV RSV FRAG and then the same address form a request carries.
    const std::string address = proxy::udpHeaderFor(target).substr(3);
    if (!proxy::writeAll(fd, std::string{5, command, 0} + address) || !proxy::readExact(fd, answer, 4) ||
        answer[0] != 5) {
        error = "the SOCKS server closed the connection";
        return std::nullopt;
    }
    if (answer[1] != 0) {
        error = "the SOCKS server answered " + std::to_string(answer[1]);
        return std::nullopt;
    }
    // The fourth reply byte tells how much is still to be read: 6 bytes for IPv4, 18 for IPv6.
    // Leaving any unread would mix them into the tunnelled data.
    Address bound;
    if (answer[3] == 1) {
        unsigned char raw[6];
        if (!proxy::readExact(fd, raw, sizeof raw))
            return std::nullopt;
        auto *v4 = reinterpret_cast<sockaddr_in *>(&bound.storage);
        v4->sin_family = AF_INET;
        std::memcpy(&v4->sin_addr, raw, 4);
        std::memcpy(&v4->sin_port, raw + 4, 2);
        bound.length = sizeof(sockaddr_in);
    } else if (answer[3] == 4) {
        unsigned char raw[18];
        if (!proxy::readExact(fd, raw, sizeof raw))
            return std::nullopt;
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&bound.storage);
        v6->sin6_family = AF_INET6;
        std::memcpy(&v6->sin6_addr, raw, 16);
        std::memcpy(&v6->sin6_port, raw + 16, 2);
        bound.length = sizeof(sockaddr_in6);
    } else {
        error = "the SOCKS server answered with an address form we do not read";
        return std::nullopt;
    }
    return bound;
}

} // namespace

Fd socksConnect(const Address &server, const Address &target, std::string &error)
{
    Fd fd = proxy::connectTcp(server, std::nullopt, error);
    if (!fd)
        return {};
    proxy::setReceiveTimeout(fd.get(), kHandshakeLimit);
    // Command 1 is CONNECT; the reported address is not needed, only that the request succeeded.
    if (!request(fd.get(), 1, target, error))
        return {};
    proxy::setReceiveTimeout(fd.get(), std::chrono::milliseconds(0));
    return fd;
}

std::optional<Association> socksAssociate(const Address &server, std::string &error)
{
    Association a;
    a.control = proxy::connectTcp(server, std::nullopt, error);
    if (!a.control)
        return std::nullopt;
    proxy::setReceiveTimeout(a.control.get(), kHandshakeLimit);
    // The datagrams' source is not known before they are sent: "any address".
    auto relay = request(a.control.get(), 3, *Address::numeric("0.0.0.0", 0), error);
    if (!relay)
        return std::nullopt;
    // A server that says "any address" means its own.
    if (relay->family() == AF_INET &&
        reinterpret_cast<const sockaddr_in *>(&relay->storage)->sin_addr.s_addr == htonl(INADDR_ANY)) {
        const auto port = relay->port();
        *relay = server;
        relay->setPort(port);
    }
    a.udp = proxy::bindUdp(proxy::sourceFor(std::nullopt, relay->family()), error);
    if (!a.udp)
        return std::nullopt;
    // Connecting a UDP socket sends nothing; it fixes the peer and makes the kernel drop datagrams
    // from other sources.
    if (::connect(a.udp.get(), relay->raw(), relay->length) != 0) {
        error = std::string("cannot reach the SOCKS relay: ") + std::strerror(errno);
        return std::nullopt;
    }
    return a;
}

} // namespace larkvale::tun
