/*
 * Provides two kinds of TCP endpoint. HostRelay accepts connections and copies bytes both ways
 * between each client and a fixed target, with one thread accepting and one more per connection.
 * All these threads also watch a single event descriptor, which is how stop reaches them while
 * they wait. UnansweredHost listens but keeps its queue full, so that a further connection attempt
 * hangs instead of being refused.
 */
#include "host_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace larkvale::localservice {

namespace {

sockaddr_in loopbackAddress(const std::string &address, int port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(std::uint16_t(port));
    // inet_pton takes only dotted IPv4 text and looks up no names, so a host name ends in the
    // exception.
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    return sa;
}

// A bound, listening socket; returns its fd and fills port with the bound port.
int listenOn(const std::string &address, int &port, int backlog)
{
    const sockaddr_in sa = loopbackAddress(address, port);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0 || ::listen(fd, backlog) != 0) {
        // The reason is saved before close, which may overwrite errno.
        const std::string why = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " + why);
    }
    // With port 0 the kernel picks a free port, so the real number has to be read back from the
    // socket.
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &len);
    port = ntohs(bound.sin_port);
    return fd;
}

// Writes all of data; false when the peer went away.
bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would by default end the whole process.
        const ssize_t n = ::send(fd, data, std::size_t(size), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        // send may take only part of the data. If it accepts 10000 of 16384 bytes, the next round
        // sends the remaining 6384.
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

HostRelay::HostRelay(const std::string &address, int port, const std::string &targetAddress, int targetPort)
    : m_port(port), m_targetAddress(targetAddress), m_targetPort(targetPort)
{
    m_listenFd = listenOn(address, m_port, 64);
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    // The destructor does not run when a constructor throws, so the listening socket is closed by
    // hand here.
    if (m_stopFd < 0) {
        ::close(m_listenFd);
        throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    }
    // Started last, because the loop uses both descriptors from its first step.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

HostRelay::~HostRelay()
{
    // The relay threads poll m_stopFd, so it may be closed only after stop has joined them.
    stop();
    ::close(m_stopFd);
}

void HostRelay::stop()
{
    // Only the first call does the work, so an explicit stop followed by the destructor is fine.
    if (m_stopped.exchange(true))
        return;
    const std::uint64_t one = 1;
    // Nobody reads the event counter, so the descriptor stays readable and this one write wakes
    // the accept loop and every relay, even one that starts polling later.
    [[maybe_unused]] const auto n = ::write(m_stopFd, &one, sizeof one);
    // The accept thread has to finish first. After that no new relay can be added, and the list
    // taken below is complete.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    ::close(m_listenFd);
    m_listenFd = -1;
    std::vector<std::thread> relays;
    {
        std::lock_guard lock(m_mutex);
        relays.swap(m_relays);
    }
    for (auto &t : relays)
        t.join();
}

void HostRelay::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before accepting, so a connection that arrives together with the stop is not
        // taken.
        if (fds[1].revents)
            return;
        const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++m_accepted;
        std::lock_guard lock(m_mutex);
        m_relays.emplace_back([this, client] { relay(client); });
    }
}

// Owns the client socket from here on and closes it on every path, including a failed connection
// to the target.
void HostRelay::relay(int client)
{
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = loopbackAddress(m_targetAddress, m_targetPort);
    if (upstream < 0 || ::connect(upstream, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
        if (upstream >= 0)
            ::close(upstream);
        ::close(client);
        return;
    }
    char buffer[16384];
    for (bool open = true; open;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[2].revents)
            break;
        for (int i = 0; i < 2 && open; ++i) {
            // Any event counts, not just readable data: after a hang-up or an error, recv returns
            // 0 or less, and that ends the loop.
            if (!fds[i].revents)
                continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            // Data from the client goes upstream and the other way round. The first end of stream
            // or failed write on either side closes both connections.
            open = n > 0 && writeAll(i == 0 ? upstream : client, buffer, n);
        }
    }
    ::close(upstream);
    ::close(client);
}

UnansweredHost::UnansweredHost(const std::string &address, int port) : m_port(port)
{
    // Backlog 0 holds one finished connection; with the filler in it the kernel drops every further SYN.
    m_listenFd = listenOn(address, m_port, 0);
    // This connection is never accepted, so it holds its place in the queue for as long as the
    // object lives.
    m_fillerFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Uses m_port after listenOn has filled it in, so port 0 works here too.
    const sockaddr_in sa = loopbackAddress(address, m_port);
    if (m_fillerFd < 0 || ::connect(m_fillerFd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0) {
        const std::string why = std::strerror(errno);
        if (m_fillerFd >= 0)
            ::close(m_fillerFd);
        ::close(m_listenFd);
        throw std::runtime_error("cannot fill the accept queue of " + address + ": " + why);
    }
}

UnansweredHost::~UnansweredHost()
{
    ::close(m_fillerFd);
    ::close(m_listenFd);
}

} // namespace larkvale::localservice
