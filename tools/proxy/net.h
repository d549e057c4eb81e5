#pragma once
// Small POSIX socket helpers of the proxy: owned descriptors, addresses, blocking connects and exact reads.

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkvale::proxy {

// Closes its descriptor when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : m_fd(other.release()) {}
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;

    int family() const { return storage.ss_family; }
    const sockaddr *raw() const { return reinterpret_cast<const sockaddr *>(&storage); }
    sockaddr *raw() { return reinterpret_cast<sockaddr *>(&storage); }
    std::uint16_t port() const;
    void setPort(std::uint16_t port);
    // "1.2.3.4:80" or "[::1]:80".
    std::string text() const;
    bool operator==(const Address &other) const;

    // A numeric IPv4 or IPv6 address; nullopt for anything else (names are not resolved here).
    static std::optional<Address> numeric(const std::string &host, std::uint16_t port);
    static Address loopback(std::uint16_t port);
};

// Resolves host (a name or a literal) with the system resolver; empty on failure.
std::optional<Address> resolve(const std::string &host, std::uint16_t port, int socketType);

// A TCP listener on address (port 0: any free port), with address reuse for a quick restart.
Fd listenTcp(const Address &address, std::string &error);
Fd bindUdp(const Address &address, std::string &error);
Address localAddress(int fd);

// Where a socket towards an address of `family` is bound: the bind address when it is of that family, else the
// family's any-address; port 0 either way.
Address sourceFor(const std::optional<Address> &bind, int family);

// Receives on fd give up after this long (0: wait for ever).
void setReceiveTimeout(int fd, std::chrono::milliseconds timeout);

// A blocking TCP connection to target, from `from` when given (its port is ignored). Sets TCP_NODELAY.
Fd connectTcp(const Address &target, const std::optional<Address> &from, std::string &error);

// A loopback port that is free for TCP and UDP alike right now; 0 when none can be found.
std::uint16_t freeLoopbackPort();

// Reads exactly n bytes; false on end of stream or error.
bool readExact(int fd, void *buffer, std::size_t n);
bool writeAll(int fd, std::string_view data);

} // namespace larkvale::proxy
