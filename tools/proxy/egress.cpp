/*
 * Forwards TCP connections and UDP datagrams from one loopback port to the server, using the bind
 * address as source where its family fits. open must succeed before start, which hands the two
 * sockets to detached threads. Those threads use this object without owning it, so it must stay in
 * place as long as they run. Each TCP connection gets a thread of its own, while a single thread
 * polls all the UDP flows.
 */
#include "tools/proxy/egress.h"

#include "tools/proxy/relay.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace larkvale::proxy {

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto kUdpIdle = std::chrono::seconds(120);
// Each flow holds a descriptor and a slot in every poll call, which this bounds.
constexpr std::size_t kMaxUdpFlows = 256;

} // namespace

Egress::Egress(std::string server, std::uint16_t serverPort, std::optional<Address> bindAddress, Say say)
    : m_server(std::move(server)), m_serverPort(serverPort), m_bind(std::move(bindAddress)), m_say(std::move(say))
{
}

bool Egress::open(std::string &error)
{
    // The kernel picks a TCP port and the same number is then tried for UDP. If that is taken, the
    // old listener stays open until the next one replaces it, so the retry gets a different port.
    for (int attempt = 0; attempt < 20; ++attempt) {
        m_tcp = listenTcp(Address::loopback(0), error);
        if (!m_tcp)
            return false;
        m_port = localAddress(m_tcp.get()).port();
        m_udp = bindUdp(Address::loopback(m_port), error);
        if (m_udp)
            return true;
    }
    return false;
}

std::optional<Address> Egress::server(int socketType)
{
    // Resolved for every connection, so a server whose address changes is followed.
    auto a = resolve(m_server, m_serverPort, socketType);
    // This runs on the UDP thread and on every connection's thread, so m_say must cope with
    // concurrent calls.
    if (!a)
        m_say("lark-proxy: cannot resolve the server " + m_server + "\n");
    return a;
}

void Egress::start()
{
    std::thread([this] { serveTcp(); }).detach();
    std::thread([this] { serveUdp(); }).detach();
}

void Egress::serveTcp()
{
    for (;;) {
        const int fd = ::accept4(m_tcp.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE)
                continue;
            return;
        }
        std::thread([this, fd] {
            // Takes ownership at once, so every early return closes ss-local's connection.
            Fd local(fd);
            const auto target = server(SOCK_STREAM);
            if (!target)
                return;
            std::string error;
            Fd remote = connectTcp(*target, m_bind, error);
            if (!remote) {
                m_say("lark-proxy: cannot reach the server: " + error + "\n");
                return;
            }
            relay(local.get(), remote.get(), nullptr);
        }).detach();
    }
}

void Egress::serveUdp()
{
    struct Flow {
        Address source; // ss-local's socket
        Fd remote;
        SteadyClock::time_point lastUsed;
    };
    std::vector<Flow> flows;
    // Larger than any UDP payload, so no datagram is cut short.
    std::vector<unsigned char> buffer(65536);
    std::string error;
    for (;;) {
        // Rebuilt each round because flows come and go: slot 0 is the shared loopback socket, slot
        // i + 1 is flows[i].
        std::vector<pollfd> fds{{m_udp.get(), POLLIN, 0}};
        for (const auto &f : flows)
            fds.push_back({f.remote.get(), POLLIN, 0});
        // The timeout wakes the loop without traffic too, so that idle flows still expire.
        if (::poll(fds.data(), fds.size(), 30000) < 0 && errno != EINTR)
            return;
        const auto now = SteadyClock::now();
        if (fds[0].revents & POLLIN) {
            Address from;
            from.length = sizeof from.storage;
            const ssize_t n = ::recvfrom(m_udp.get(), buffer.data(), buffer.size(), 0, from.raw(), &from.length);
            if (n >= 0) {
                auto flow = std::find_if(flows.begin(), flows.end(), [&](const Flow &f) { return f.source == from; });
                // When the table is full, a datagram from a new source is dropped and the existing
                // flows carry on.
                if (flow == flows.end() && flows.size() < kMaxUdpFlows) {
                    if (const auto target = server(SOCK_DGRAM)) {
                        Fd remote = bindUdp(sourceFor(m_bind, target->family()), error);
                        // Connecting fixes the peer, so plain send and recv suffice and the kernel
                        // discards datagrams from other senders.
                        if (remote && ::connect(remote.get(), target->raw(), target->length) == 0)
                            flow = flows.insert(flows.end(), Flow{from, std::move(remote), now});
                    }
                }
                if (flow != flows.end()) {
                    ::send(flow->remote.get(), buffer.data(), std::size_t(n), 0);
                    flow->lastUsed = now;
                }
            }
        }
        // Answers go back to the socket that asked; fds[i + 1] belongs to flows[i] as they were polled.
        const std::size_t polled = fds.size() - 1;
        // A flow added in this round has no poll slot yet; the bound leaves it for the next.
        for (std::size_t i = 0; i < polled && i < flows.size(); ++i) {
            if (!(fds[i + 1].revents & POLLIN))
                continue;
            const ssize_t n = ::recv(flows[i].remote.get(), buffer.data(), buffer.size(), 0);
            if (n >= 0) {
                ::sendto(m_udp.get(), buffer.data(), std::size_t(n), 0, flows[i].source.raw(), flows[i].source.length);
                flows[i].lastUsed = now;
            }
        }
        // Erasing shifts the indices, so it has to wait until the poll results have been used.
        std::erase_if(flows, [&](const Flow &f) { return now - f.lastUsed > kUdpIdle; });
    }
}

} // namespace larkvale::proxy
