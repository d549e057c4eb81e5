/*
 * Wraps socket calls in an owning descriptor and an address type that holds IPv4 or IPv6.
 * Functions that create sockets return an empty Fd on failure and put the reason in error; the
 * half-made socket is closed on the way out. Sockets that may leave the machine get the bypass
 * mark before they carry traffic. The read and write helpers loop until the whole amount is done
 * or the connection fails.
 */
#include "tools/proxy/net.h"

#include "tools/proxy/bypass_mark.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace larkvale::proxy {

// Takes ownership of fd and closes the descriptor held before; a negative value just closes.
void Fd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

std::uint16_t Address::port() const
{
    if (family() == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&storage)->sin_port);
    if (family() == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&storage)->sin6_port);
    return 0;
}

// Does nothing unless the family is already set, so the family has to be written first.
void Address::setPort(std::uint16_t port)
{
    if (family() == AF_INET)
        reinterpret_cast<sockaddr_in *>(&storage)->sin_port = htons(port);
    else if (family() == AF_INET6)
        reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port = htons(port);
}

std::string Address::text() const
{
    char host[INET6_ADDRSTRLEN] = {};
    if (family() == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(&storage)->sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(port());
    }
    if (family() == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(&storage)->sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(port());
    }
    return "?";
}

// Compares raw bytes, so the port and any padding count as well as the address.
bool Address::operator==(const Address &other) const
{
    return length == other.length && std::memcmp(&storage, &other.storage, length) == 0;
}

// Accepts literals only and does no name lookup, so it does not block.
std::optional<Address> Address::numeric(const std::string &host, std::uint16_t port)
{
    Address a;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&a.storage);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&a.storage);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        a.length = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        a.length = sizeof(sockaddr_in6);
    } else {
        return std::nullopt;
    }
    a.setPort(port);
    return a;
}

Address Address::loopback(std::uint16_t port)
{
    return *numeric("127.0.0.1", port);
}

std::optional<Address> resolve(const std::string &host, std::uint16_t port, int socketType)
{
    // A literal skips the resolver.
    if (auto literal = Address::numeric(host, port))
        return literal;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socketType;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    Address a;
    // Only the first result is used. It is copied out because freeaddrinfo releases the list, and
    // the port is set afterwards because no service was passed to the lookup.
    std::memcpy(&a.storage, found->ai_addr, found->ai_addrlen);
    a.length = found->ai_addrlen;
    freeaddrinfo(found);
    a.setPort(port);
    return a;
}

namespace {

bool isLoopback(const Address &a)
{
    if (a.family() == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in *>(&a.storage)->sin_addr.s_addr) >> 24) == 127;
    return a.family() == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6 *>(&a.storage)->sin6_addr);
}

Fd boundSocket(const Address &address, int type, std::string &error)
{
    Fd fd(::socket(address.family(), type | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = std::strerror(errno);
        return {};
    }
    // A socket that may reach beyond this machine is the proxy's own traffic: it must not loop into the adapter.
    if (!isLoopback(address))
        markBypass(fd.get());
    // Lets a listener take a port whose old connections are still in TIME_WAIT. UDP goes without
    // it, so that binding a port in use fails and the searches for a free port can rely on that.
    if (type == SOCK_STREAM) {
        const int one = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    if (::bind(fd.get(), address.raw(), address.length) != 0) {
        error = "cannot bind " + address.text() + ": " + std::strerror(errno);
        return {};
    }
    return fd;
}

} // namespace

Fd listenTcp(const Address &address, std::string &error)
{
    Fd fd = boundSocket(address, SOCK_STREAM, error);
    if (fd && ::listen(fd.get(), 512) != 0) {
        error = std::strerror(errno);
        return {};
    }
    return fd;
}

Fd bindUdp(const Address &address, std::string &error)
{
    return boundSocket(address, SOCK_DGRAM, error);
}

// Tells which port the kernel chose after a bind to port 0. A length of 0 signals failure.
Address localAddress(int fd)
{
    Address a;
    a.length = sizeof a.storage;
    if (::getsockname(fd, a.raw(), &a.length) != 0)
        a.length = 0;
    return a;
}

// Falls back to the wildcard address when there is no bind address or its family differs, since a
// socket cannot bind an address of another family. Port 0 lets the kernel choose.
Address sourceFor(const std::optional<Address> &bind, int family)
{
    Address source =
        bind && bind->family() == family ? *bind : *Address::numeric(family == AF_INET ? "0.0.0.0" : "::", 0);
    source.setPort(0);
    return source;
}

void setReceiveTimeout(int fd, std::chrono::milliseconds timeout)
{
    // 1500 ms becomes 1 s and 500000 µs. A timeout of zero means waiting without limit.
    timeval tv{time_t(timeout.count() / 1000), suseconds_t(timeout.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

Fd connectTcp(const Address &target, const std::optional<Address> &from, std::string &error)
{
    Fd fd(::socket(target.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = std::strerror(errno);
        return {};
    }
    // With a source of another family the bind is skipped and the kernel picks the address.
    if (from && from->family() == target.family()) {
        Address source = *from;
        source.setPort(0);
        if (::bind(fd.get(), source.raw(), source.length) != 0) {
            error = "cannot use the source address " + source.text() + ": " + std::strerror(errno);
            return {};
        }
    }
    // Here the target decides, not the source. The mark must be set before connect, which chooses
    // the route and sends the first packet.
    if (!isLoopback(target))
        markBypass(fd.get());
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int rc;
    do {
        rc = ::connect(fd.get(), target.raw(), target.length);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        error = target.text() + ": " + std::strerror(errno);
        return {};
    }
    return fd;
}

// Finds a port free for both TCP and UDP, or returns 0. Both probe sockets are closed on return,
// so the port is not reserved for the caller.
std::uint16_t freeLoopbackPort()
{
    std::string error;
    for (int attempt = 0; attempt < 20; ++attempt) {
        Fd tcp = listenTcp(Address::loopback(0), error);
        if (!tcp)
            return 0;
        const std::uint16_t port = localAddress(tcp.get()).port();
        if (bindUdp(Address::loopback(port), error))
            return port;
    }
    return 0;
}

// False on an error, a receive timeout or the peer closing early. Part of the data may then
// already be consumed, so the stream cannot be picked up again from the start of the message.
bool readExact(int fd, void *buffer, std::size_t n)
{
    auto *p = static_cast<char *>(buffer);
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= std::size_t(got);
    }
    return true;
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process. send may take only part of the data; the loop goes on with
        // the rest.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

} // namespace larkvale::proxy
