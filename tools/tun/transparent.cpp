/*
 * Takes in captured TCP connections and UDP datagrams on two transparent loopback sockets and
 * carries them to their intended destinations through SOCKS. One accept loop gives each TCP
 * connection its own detached thread, which connects upstream and relays until the connection
 * ends. UDP runs on a single thread that polls the listener and the sockets of each flow, so its
 * flow table and buffer need no lock. Both paths pass the wanted address through the same rule,
 * which redirects some DNS traffic. Listening has to succeed before the port getters or the
 * serving threads are of use.
 */
#include "tools/tun/transparent.h"

#include "tools/proxy/relay.h"
#include "tools/proxy/socks_front.h"
#include "tools/tun/socks_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace larkvale::tun {

using proxy::Address;
using proxy::Fd;

namespace {

constexpr auto kFlowIdle = std::chrono::seconds(60);
constexpr std::size_t kMaxFlows = 512;
constexpr std::uint16_t kDnsPort = 53;

bool setFlag(int fd, int level, int option)
{
    const int on = 1;
    return ::setsockopt(fd, level, option, &on, sizeof on) == 0;
}

// A socket that may take connections and datagrams addressed to anywhere (tproxy's requirement).
Fd transparentSocket(int type, std::string &error)
{
    // IP_TRANSPARENT lets the socket bind addresses this machine does not own, and needs
    // administrator rights. SO_REUSEADDR lets several flows each hold a UDP socket bound to the
    // same remote address, as when two programs query one resolver.
    Fd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (!fd || !setFlag(fd.get(), SOL_SOCKET, SO_REUSEADDR) || !setFlag(fd.get(), SOL_IP, IP_TRANSPARENT)) {
        error = std::string("transparent socket: ") + std::strerror(errno);
        return {};
    }
    return fd;
}

Fd transparentListener(int type, std::string &error)
{
    Fd fd = transparentSocket(type, error);
    if (!fd)
        return {};
    const Address at = Address::loopback(0);
    // The checks run in order and stop at the first failure, so errno still belongs to the failing
    // call. IP_RECVORIGDSTADDR makes the kernel attach each datagram's original destination, which
    // serveUdp reads back; a datagram socket has no per-client socket to ask instead.
    if (::bind(fd.get(), at.raw(), at.length) != 0 || (type == SOCK_STREAM && ::listen(fd.get(), 1024) != 0) ||
        (type == SOCK_DGRAM && !setFlag(fd.get(), SOL_IP, IP_RECVORIGDSTADDR))) {
        error = std::string("transparent listener: ") + std::strerror(errno);
        return {};
    }
    return fd;
}

// Where a captured packet is sent: look-ups for a resolver the server cannot reach go to the fallback one.
Address destinationFor(const Address &wanted, const TransparentSettings &settings)
{
    if (wanted.port() == kDnsPort && isPrivateAddress(wanted))
        return settings.fallbackResolver;
    return wanted;
}

// One program socket's UDP traffic, keyed in serveUdp by the client address. It owns its
// descriptors, so it is moved into the table, and erasing it gives up the association and the
// sender sockets together.
struct Flow {
    Fd control;
    Fd relay;
    Address client;
    std::chrono::steady_clock::time_point lastUsed;
    std::map<std::string, Address> answeredAs; // a fallback resolver's text -> the resolver the program asked
    std::map<std::string, Fd> senders;         // answers leave from the address the program sent to
};

} // namespace

bool isPrivateAddress(const Address &address)
{
    if (address.family() != AF_INET)
        return true; // only IPv4 is captured; anything else is not ours to send
    const std::uint32_t a = ntohl(reinterpret_cast<const sockaddr_in *>(&address.storage)->sin_addr.s_addr);
    const auto in = [a](std::uint32_t network, int length) { return (a >> (32 - length)) == (network >> (32 - length)); };
    return in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0x64400000, 10) ||
           in(0xA9FE0000, 16) || in(0x7F000000, 8) || in(0x00000000, 8);
}

// The callback is invoked from the UDP thread and from connection threads, possibly at the same
// time, so it must tolerate concurrent calls.
Transparent::Transparent(TransparentSettings settings, Say say) : m_settings(std::move(settings)), m_say(std::move(say))
{
}

bool Transparent::listen(std::string &error)
{
    m_tcp = transparentListener(SOCK_STREAM, error);
    if (!m_tcp)
        return false;
    m_udp = transparentListener(SOCK_DGRAM, error);
    return bool(m_udp);
}

std::uint16_t Transparent::tcpPort() const
{
    return proxy::localAddress(m_tcp.get()).port();
}

std::uint16_t Transparent::udpPort() const
{
    return proxy::localAddress(m_udp.get()).port();
}

// The detached threads keep using this object through the captured pointer and have no way to be
// stopped, so it must never be destroyed while the process runs.
void Transparent::start()
{
    std::thread([this] { serveTcp(); }).detach();
    std::thread([this] { serveUdp(); }).detach();
}

void Transparent::serveTcp()
{
    for (;;) {
        const int fd = ::accept4(m_tcp.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Neither error says anything about the listener: a signal interrupted the call, or
            // the peer gave up before being accepted. Retrying at once is right.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors: let running connections finish some work rather than spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (m_connections.load() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        // Counted here rather than in the new thread, so the next pass of the loop already sees
        // this connection when it checks the limit.
        ++m_connections;
        std::thread([this, fd] {
            handleTcp(Fd(fd));
            --m_connections;
        }).detach();
    }
}

void Transparent::handleTcp(Fd client)
{
    // With tproxy the accepted socket's own address is where the program meant to go.
    const Address target = destinationFor(proxy::localAddress(client.get()), m_settings);
    std::string error;
    Fd upstream = socksConnect(m_settings.socks, target, error);
    if (!upstream) {
        // With a SOCKS port of 0 the failure goes unreported; the connection is dropped either
        // way.
        if (m_settings.socks.port() != 0)
            m_say("lark-tun: " + target.text() + ": " + error + "\n");
        return;
    }
    proxy::relay(client.get(), upstream.get(), nullptr);
}

void Transparent::serveUdp()
{
    std::map<std::string, Flow> flows; // by the program's address
    std::array<unsigned char, 65536> buffer;

    const auto sendAnswer = [](Flow &flow, const Address &from, const unsigned char *data, std::size_t size) {
        // Indexing creates an empty entry the first time an address answers. A failed bind empties
        // it again, so this answer is lost but the next one from that address tries afresh.
        auto &sender = flow.senders[from.text()];
        if (!sender) {
            std::string error;
            sender = transparentSocket(SOCK_DGRAM, error);
            if (!sender || ::bind(sender.get(), from.raw(), from.length) != 0) {
                sender = Fd();
                return;
            }
        }
        (void)::sendto(sender.get(), data, size, 0, flow.client.raw(), flow.client.length);
    };

    for (;;) {
        // Slot 0 is the listener, and flow i has its relay at 1 + 2i and its control connection at
        // 2 + 2i. The keys remember which flow i is; no flow is added or erased until the answers
        // have been handled, so the positions stay valid.
        std::vector<pollfd> fds{{m_udp.get(), POLLIN, 0}};
        std::vector<std::string> keys;
        for (const auto &[key, flow] : flows) {
            fds.push_back({flow.relay.get(), POLLIN, 0});
            fds.push_back({flow.control.get(), POLLIN, 0});
            keys.push_back(key);
        }
        // The one-second limit lets the idle sweep at the end run even when no traffic arrives.
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto now = std::chrono::steady_clock::now();

        // Answers from the relay, back to the program as if from where it sent.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            Flow &flow = flows[keys[i]];
            if (fds[1 + 2 * i].revents & POLLIN) {
                const ssize_t n = ::recv(flow.relay.get(), buffer.data(), buffer.size(), 0);
                std::string host;
                std::uint16_t port = 0;
                const std::size_t header = n > 0 ? proxy::udpHeaderLength(buffer.data(), std::size_t(n), &host, &port)
                                                 : 0;
                // A failed receive, a malformed header or a non-numeric sender leaves this empty;
                // the datagram is then dropped and does not extend the flow's life.
                auto from = header ? Address::numeric(host, port) : std::nullopt;
                if (from) {
                    const auto asked = flow.answeredAs.find(from->text());
                    sendAnswer(flow, asked != flow.answeredAs.end() ? asked->second : *from, buffer.data() + header,
                               std::size_t(n) - header);
                    flow.lastUsed = now;
                }
            }
            // The control connection ends the association when it closes (or says anything at all).
            if (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))
                flow.lastUsed = {};
        }

        // New datagrams from the programs.
        if (fds[0].revents & POLLIN) {
            Address client;
            client.length = sizeof client.storage;
            alignas(cmsghdr) char control[128];
            // A SOCKS5 UDP header takes at most 262 bytes: 4 fixed, 1 for the name length, 255 of
            // name and 2 of port. The payload is received after that gap so the header can be
            // written directly before it, without moving data. A 10-byte IPv4 header starts at
            // offset 252.
            iovec iov{buffer.data() + 262, buffer.size() - 262}; // room for the header in front
            msghdr message{};
            message.msg_name = client.raw();
            message.msg_namelen = client.length;
            message.msg_iov = &iov;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            // Non-blocking, because a datagram that poll announced can still be discarded by the
            // kernel, and waiting here would stall every flow.
            const ssize_t n = ::recvmsg(m_udp.get(), &message, MSG_DONTWAIT);
            client.length = message.msg_namelen;
            std::optional<Address> wanted;
            for (cmsghdr *c = CMSG_FIRSTHDR(&message); n >= 0 && c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_ORIGDSTADDR) {
                    Address a;
                    std::memcpy(&a.storage, CMSG_DATA(c), sizeof(sockaddr_in));
                    a.length = sizeof(sockaddr_in);
                    wanted = a;
                }
            }
            // An empty datagram (n of 0) is valid and is forwarded; one without its original
            // destination has nowhere to go.
            if (n >= 0 && wanted) {
                const std::string key = client.text();
                auto found = flows.find(key);
                // When the table is full, datagrams from new clients are dropped until the sweep
                // frees a place, while existing flows carry on.
                if (found == flows.end() && flows.size() < kMaxFlows) {
                    std::string error;
                    if (auto association = socksAssociate(m_settings.socksUdp, error)) {
                        Flow flow;
                        flow.control = std::move(association->control);
                        flow.relay = std::move(association->udp);
                        flow.client = client;
                        found = flows.emplace(key, std::move(flow)).first;
                    } else {
                        m_say("lark-tun: UDP from " + key + ": " + error + "\n");
                    }
                }
                if (found != flows.end()) {
                    Flow &flow = found->second;
                    const Address target = destinationFor(*wanted, m_settings);
                    if (!(target == *wanted))
                        flow.answeredAs[target.text()] = *wanted;
                    const std::string header = proxy::udpHeaderFor(target);
                    unsigned char *start = buffer.data() + 262 - header.size();
                    std::memcpy(start, header.data(), header.size());
                    (void)::send(flow.relay.get(), start, header.size() + std::size_t(n), 0);
                    flow.lastUsed = now;
                }
            }
        }

        // Flows that fell silent, or whose association ended.
        for (auto it = flows.begin(); it != flows.end();) {
            // Erasing returns the next iterator, so the loop advances only when the flow is kept.
            if (now - it->second.lastUsed > kFlowIdle)
                it = flows.erase(it);
            else
                ++it;
        }
    }
}

} // namespace larkvale::tun
