/*
 * Speaks SOCKS5 to local programs and carries their traffic either straight to the destination or
 * through ss-local's own SOCKS5 port, as the Acl decides from the host. serve accepts clients and
 * gives each a thread running handle, which reads the request; a CONNECT then gets an upstream
 * socket, a reply and a relay, while a UDP ASSOCIATE stays in a poll loop until its TCP connection
 * ends. Greeting, request, reply and payload share one byte stream, so each step must consume
 * exactly its own bytes. The client threads share the traffic counters, the client count and the
 * time of the last warning.
 */
#include "tools/proxy/socks_front.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace larkvale::proxy {

namespace {

constexpr std::uint8_t kVersion = 5;
constexpr std::chrono::milliseconds kSilence{5000};
constexpr std::uint8_t kConnect = 1;
constexpr std::uint8_t kUdpAssociate = 3;
enum Reply : std::uint8_t {
    kSucceeded = 0,
    kGeneralFailure = 1,
    kNetworkUnreachable = 3,
    kHostUnreachable = 4,
    kRefused = 5,
    kCommandNotSupported = 7,
    kAddressNotSupported = 8,
};

// ATYP, address and port as SOCKS5 writes them, in network order.
std::string socksAddress(const Address &a)
{
    // Address and port are already in network order in the sockaddr, so they are copied raw. IPv4
    // gives 1 + 4 + 2 = 7 bytes, IPv6 1 + 16 + 2 = 19. Any family but AF_INET is read as IPv6.
    std::string out;
    if (a.family() == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&a.storage);
        out += char(1);
        out.append(reinterpret_cast<const char *>(&v4->sin_addr), 4);
        out.append(reinterpret_cast<const char *>(&v4->sin_port), 2);
    } else {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&a.storage);
        out += char(4);
        out.append(reinterpret_cast<const char *>(&v6->sin6_addr), 16);
        out.append(reinterpret_cast<const char *>(&v6->sin6_port), 2);
    }
    return out;
}

// A reply carries an address even on failure, so without an IPv4 one it sends type 1 with zero
// address and port: 3 + 7 = 10 bytes either way. An IPv6 bound address is replaced by those zeros
// too.
bool sendReply(int fd, std::uint8_t code, const std::optional<Address> &bound = std::nullopt)
{
    const std::string reply{char(kVersion), char(code), 0};
    const bool v4 = bound && bound->family() == AF_INET;
    return writeAll(fd, reply + (v4 ? socksAddress(*bound) : std::string{1, 0, 0, 0, 0, 0, 0}));
}

std::uint8_t replyFor(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return kRefused;
    case ENETUNREACH:
        return kNetworkUnreachable;
    case EHOSTUNREACH:
    case ETIMEDOUT:
        return kHostUnreachable;
    default:
        return kGeneralFailure;
    }
}

bool isLoopback(const Address &a)
{
    if (a.family() == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in *>(&a.storage)->sin_addr.s_addr) >> 24) == 127;
    if (a.family() == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6 *>(&a.storage)->sin6_addr);
    return false;
}

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// For the name a.io the address ends at 5 + 4 = 9 and the header is 11 bytes long; for IPv4 it is
// 8 and 10. A header without payload is accepted. The host may already be written when the port
// bytes turn out to be missing, so callers must test the result before using it.
std::size_t udpHeaderLength(const unsigned char *data, std::size_t size, std::string *host, std::uint16_t *port)
{
    // RSV RSV FRAG ATYP ADDR PORT; fragments are not supported.
    if (size < 4 || data[0] != 0 || data[1] != 0 || data[2] != 0)
        return 0;
    std::size_t addressEnd = 0;
    char text[INET6_ADDRSTRLEN] = {};
    switch (data[3]) {
    case 1:
        addressEnd = 4 + 4;
        if (size >= addressEnd && host)
            *host = inet_ntop(AF_INET, data + 4, text, sizeof text);
        break;
    case 4:
        addressEnd = 4 + 16;
        if (size >= addressEnd && host)
            *host = inet_ntop(AF_INET6, data + 4, text, sizeof text);
        break;
    case 3:
        if (size < 5 || data[4] == 0)
            return 0;
        addressEnd = 5 + std::size_t(data[4]);
        if (size >= addressEnd && host)
            host->assign(reinterpret_cast<const char *>(data + 5), data[4]);
        break;
    default:
        return 0;
    }
    if (size < addressEnd + 2)
        return 0;
    if (port)
        *port = std::uint16_t(data[addressEnd] << 8 | data[addressEnd + 1]);
    return addressEnd + 2;
}

std::string udpHeaderFor(const Address &from)
{
    return std::string{0, 0, 0} + socksAddress(from);
}

// The Acl and the Traffic are held by reference and used from detached client threads, so both,
// like this object, must outlive those threads.
SocksFront::SocksFront(const Acl &acl, std::uint16_t ssLocalPort, std::optional<Address> bindAddress, Traffic &traffic,
                       Say say)
    : m_acl(acl), m_ssLocalPort(ssLocalPort), m_bind(std::move(bindAddress)), m_traffic(traffic), m_say(std::move(say))
{
}

void SocksFront::serve(Fd listener)
{
    for (;;) {
        const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: let running connections finish some work rather than spin.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            m_say(std::string("lark-proxy: accepting stopped: ") + std::strerror(errno) + "\n");
            return;
        }
        // A thread per client; a flood of clients gets refused instead of exhausting the process.
        if (m_clients.load() >= kMaxClients) {
            ::close(fd);
            warnOnce("lark-proxy: " + std::to_string(kMaxClients) + " clients at once; refusing more\n");
            continue;
        }
        // Counted before the thread exists, so the limit check sees this client at the next
        // accept. The thread is given the bare descriptor and wraps it itself; if it cannot be
        // started nobody owns the descriptor, so the catch must undo the count and close it.
        try {
            ++m_clients;
            std::thread([this, fd] {
                handle(Fd(fd));
                --m_clients;
            }).detach();
        } catch (const std::system_error &) {
            --m_clients;
            ::close(fd);
        }
    }
}

// Reads exact sizes only, so no payload byte is taken from the stream. On nullopt any reply sent
// to the client has gone out from here, and handle just drops the connection. The command is to be
// used only together with a returned target.
std::optional<SocksFront::Target> SocksFront::readRequest(int client, std::uint8_t &command)
{
    unsigned char head[2];
    if (!readExact(client, head, 2) || head[0] != kVersion || head[1] == 0)
        return std::nullopt;
    unsigned char methods[255];
    if (!readExact(client, methods, head[1]))
        return std::nullopt;
    // Only "no authentication": the port is reachable from this machine only.
    if (std::memchr(methods, 0, head[1]) == nullptr) {
        writeAll(client, std::string{char(kVersion), char(0xff)});
        return std::nullopt;
    }
    if (!writeAll(client, std::string{char(kVersion), 0}))
        return std::nullopt;

    unsigned char request[4];
    if (!readExact(client, request, 4) || request[0] != kVersion)
        return std::nullopt;
    command = request[1];
    Target target;
    // Collected byte for byte so that connectThroughServer can send it unchanged, with a name left
    // unresolved. For a.io that is 4 fixed bytes, 5 of address with its length byte, and 2 of
    // port: 11.
    target.request.assign(reinterpret_cast<const char *>(request), 4);
    unsigned char address[258];
    std::size_t length = 0;
    char text[INET6_ADDRSTRLEN] = {};
    switch (request[3]) {
    case 1:
        length = 4;
        if (!readExact(client, address, length))
            return std::nullopt;
        target.host = inet_ntop(AF_INET, address, text, sizeof text);
        break;
    case 4:
        length = 16;
        if (!readExact(client, address, length))
            return std::nullopt;
        target.host = inet_ntop(AF_INET6, address, text, sizeof text);
        break;
    case 3:
        // The length byte stays at address[0] with the name behind it, at most 1 + 255 = 256
        // bytes, which fits the buffer.
        if (!readExact(client, address, 1) || address[0] == 0 || !readExact(client, address + 1, address[0]))
            return std::nullopt;
        length = 1 + std::size_t(address[0]);
        target.host.assign(reinterpret_cast<const char *>(address + 1), address[0]);
        break;
    default:
        sendReply(client, kAddressNotSupported);
        return std::nullopt;
    }
    unsigned char port[2];
    if (!readExact(client, port, 2))
        return std::nullopt;
    target.port = std::uint16_t(port[0] << 8 | port[1]);
    target.request.append(reinterpret_cast<const char *>(address), length);
    target.request.append(reinterpret_cast<const char *>(port), 2);
    return target;
}

Fd SocksFront::connectDirect(const Target &target, std::uint8_t &reply)
{
    const auto address = resolve(target.host, target.port, SOCK_STREAM);
    if (!address) {
        reply = kHostUnreachable;
        return {};
    }
    std::string error;
    Fd fd = connectTcp(*address, m_bind, error);
    // The reply code comes from the errno the connect left, so no call that may change it can go
    // in between.
    if (!fd)
        reply = replyFor(errno);
    return fd;
}

// Acts as a SOCKS5 client of ss-local: offers no authentication, replays the client's request and
// reads the whole answer, so the returned socket stands at the first payload byte. A broken
// exchange counts as a general failure; ss-local's own code is passed on only after a complete
// answer.
Fd SocksFront::connectThroughServer(const Target &target, std::uint8_t &reply)
{
    reply = kGeneralFailure;
    std::string error;
    Fd fd = connectTcp(Address::loopback(m_ssLocalPort), std::nullopt, error);
    if (!fd)
        return {};
    unsigned char answer[4];
    if (!writeAll(fd.get(), std::string{char(kVersion), 1, 0}) || !readExact(fd.get(), answer, 2) || answer[1] != 0 ||
        !writeAll(fd.get(), target.request) || !readExact(fd.get(), answer, 4))
        return {};
    // The bound address that follows is of no use to the client; skip it.
    std::size_t rest = answer[3] == 1 ? 4 + 2 : answer[3] == 4 ? 16 + 2 : 0;
    unsigned char skip[18];
    // Bytes left unread here would reach the client as if the destination had sent them. A name
    // takes up to 255 bytes plus 2 of port, hence 257; an IPv6 address with its port takes 18.
    if (answer[3] == 3) {
        unsigned char n;
        if (!readExact(fd.get(), &n, 1))
            return {};
        unsigned char name[257];
        if (!readExact(fd.get(), name, std::size_t(n) + 2))
            return {};
    } else if (rest == 0 || !readExact(fd.get(), skip, rest)) {
        return {};
    }
    if (answer[1] != kSucceeded) {
        reply = answer[1];
        return {};
    }
    return fd;
}

// Takes one client from greeting to end. The upstream is opened before success is sent, because
// the client may send its payload as soon as it sees that reply.
void SocksFront::handle(Fd client)
{
    // A client that stalls in the greeting must not hold a thread forever.
    setReceiveTimeout(client.get(), std::chrono::seconds(15));
    std::uint8_t command = 0;
    const auto target = readRequest(client.get(), command);
    if (!target)
        return;
    if (command == kUdpAssociate) {
        setReceiveTimeout(client.get(), std::chrono::milliseconds(0));
        associate(std::move(client));
        return;
    }
    if (command != kConnect) {
        sendReply(client.get(), kCommandNotSupported);
        return;
    }
    const bool direct = m_acl.bypasses(target->host);
    std::uint8_t reply = kGeneralFailure;
    Fd upstream = direct ? connectDirect(*target, reply) : connectThroughServer(*target, reply);
    if (!upstream) {
        sendReply(client.get(), reply);
        return;
    }
    if (!sendReply(client.get(), kSucceeded, localAddress(upstream.get())))
        return;
    setReceiveTimeout(client.get(), std::chrono::milliseconds(0));
    // ss-local answers the handshake itself; a server that refuses the key says nothing at all, then (or never)
    // closes.
    const std::string where = target->host + ":" + std::to_string(target->port);
    SilenceWatch watch;
    // Only connections through ss-local are watched: a direct one involves no password or cipher,
    // and its silence proves nothing.
    if (!direct) {
        watch.silence = kSilence;
        watch.onSilence = [this, where] {
            warnOnce("lark-proxy: no answer from the server for " + where + " in " +
                     std::to_string(kSilence.count() / 1000) + " s (wrong password or cipher?)\n");
        };
    }
    const RelayResult moved = relay(client.get(), upstream.get(), &m_traffic, watch);
    if (!direct && moved.up > 0 && moved.down == 0)
        warnOnce("lark-proxy: the server closed a connection to " + where +
                 " without an answer (wrong password or cipher?)\n");
}

// Limits warnings of all kinds together to one per 5 s. With the last at 10000, a call at 14999 is
// dropped and one at 15000 is said. Zero means none yet, so the first passes even while the clock
// is below 5000.
void SocksFront::warnOnce(const std::string &line)
{
    const std::int64_t now = nowMs();
    std::int64_t last = m_lastWarning.load();
    if (now - last < 5000 && last != 0)
        return;
    // Threads that read the same last time race here; one wins the exchange and the others stay
    // silent.
    if (m_lastWarning.compare_exchange_strong(last, now))
        m_say(line);
}

// Serves one association with up to three datagram sockets: clientSide, whose loopback address the
// client is told; serverSide, connected to ss-local; and direct, opened at the first datagram that
// bypasses it. One thread polls them all, so the state below needs no lock. Traffic counts payload
// only, without the SOCKS5 header.
void SocksFront::associate(Fd control)
{
    std::string error;
    Fd clientSide = bindUdp(Address::loopback(0), error);
    Fd serverSide(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const Address ssLocal = Address::loopback(m_ssLocalPort);
    // Connecting the UDP socket fixes its peer, so plain send works and only datagrams from
    // ss-local's port are delivered.
    if (!clientSide || !serverSide || ::connect(serverSide.get(), ssLocal.raw(), ssLocal.length) != 0) {
        sendReply(control.get(), kGeneralFailure);
        return;
    }
    Fd direct;
    if (!sendReply(control.get(), kSucceeded, localAddress(clientSide.get())))
        return;

    std::optional<Address> client;
    std::map<std::string, Address> resolved;
    // Room for the longest header on top: 4 fixed bytes, 1 length byte, 255 of name and 2 of port
    // make 262.
    std::vector<unsigned char> buffer(65536 + 262);
    for (;;) {
        // poll skips a negative descriptor, so the fourth entry stays idle until direct exists;
        // rebuilding the array each round picks it up.
        pollfd fds[4] = {{control.get(), POLLIN, 0},
                         {clientSide.get(), POLLIN, 0},
                         {serverSide.get(), POLLIN, 0},
                         {direct ? direct.get() : -1, POLLIN, 0}};
        if (::poll(fds, 4, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event counts, not only POLLIN, since a hang-up or error must end the loop too. Data
        // arriving here is read and dropped.
        if (fds[0].revents) {
            char discard[512];
            const ssize_t n = ::recv(control.get(), discard, sizeof discard, 0);
            if (n <= 0 && !(n < 0 && errno == EINTR))
                return; // the association ends with its TCP connection
        }
        if (fds[1].revents & POLLIN) {
            Address from;
            from.length = sizeof from.storage;
            const ssize_t n = ::recvfrom(clientSide.get(), buffer.data(), buffer.size(), 0, from.raw(), &from.length);
            std::string host;
            std::uint16_t port = 0;
            const std::size_t header = n > 0 ? udpHeaderLength(buffer.data(), std::size_t(n), &host, &port) : 0;
            // The first sender is the association's client; datagrams from anyone else are dropped.
            if (header > 0 && isLoopback(from) && (!client || *client == from)) {
                client = from;
                const std::size_t payload = std::size_t(n) - header;
                if (!m_acl.bypasses(host)) {
                    if (::send(serverSide.get(), buffer.data(), std::size_t(n), 0) >= 0)
                        m_traffic.sent += std::int64_t(payload);
                } else {
                    auto it = resolved.find(host);
                    // Hosts are kept with port 0, as the port comes from each datagram. The map
                    // stops at 256: after that a new host's datagrams are dropped while known ones
                    // go on. A failed lookup is not stored, so the next datagram tries again.
                    if (it == resolved.end() && resolved.size() < 256) {
                        if (auto a = resolve(host, 0, SOCK_DGRAM))
                            it = resolved.emplace(host, *a).first;
                    }
                    if (it != resolved.end()) {
                        Address to = it->second;
                        to.setPort(port);
                        if (!direct) {
                            direct = bindUdp(sourceFor(m_bind, to.family()), error);
                        }
                        if (direct &&
                            ::sendto(direct.get(), buffer.data() + header, payload, 0, to.raw(), to.length) >= 0)
                            m_traffic.sent += std::int64_t(payload);
                    }
                }
            }
        }
        // ss-local's replies already carry the header and pass unchanged; it is parsed only to
        // check it and to count the payload. Before a client is known the datagram is still read
        // and discarded, or poll would return for it at once, again and again.
        if ((fds[2].revents & POLLIN) && client) {
            const ssize_t n = ::recv(serverSide.get(), buffer.data(), buffer.size(), 0);
            const std::size_t header = n > 0 ? udpHeaderLength(buffer.data(), std::size_t(n)) : 0;
            if (header > 0 &&
                ::sendto(clientSide.get(), buffer.data(), std::size_t(n), 0, client->raw(), client->length) >= 0)
                m_traffic.received += n - std::int64_t(header);
        } else if (fds[2].revents & POLLIN) {
            ::recv(serverSide.get(), buffer.data(), buffer.size(), 0);
        }
        if ((fds[3].revents & POLLIN) && direct) {
            Address from;
            from.length = sizeof from.storage;
            const ssize_t n = ::recvfrom(direct.get(), buffer.data(), buffer.size(), 0, from.raw(), &from.length);
            if (n > 0 && client) {
                // Direct replies arrive bare, so the header naming their sender is built here, as
                // the client sees only our socket's address.
                std::string datagram = udpHeaderFor(from);
                datagram.append(reinterpret_cast<const char *>(buffer.data()), std::size_t(n));
                if (::sendto(clientSide.get(), datagram.data(), datagram.size(), 0, client->raw(), client->length) >= 0)
                    m_traffic.received += n;
            }
        }
    }
}

} // namespace larkvale::proxy
