/*
 * Builds a small network from two namespaces joined by a veth pair: a client, and an "internet"
 * with ss-server, a web server, a UDP echo and a resolver. The constructor runs the ip commands,
 * then starts a thread that enters the internet namespace, opens the servers and reports back; the
 * first failure is kept in m_error. Since a socket belongs to the namespace of the thread that
 * makes it, client work runs on short-lived threads or through ip. The servers record each peer's
 * address, which shows whether traffic came through the tunnel.
 */
#include "tests/tools/tun/namespace_lab.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <csignal>
#include <fstream>

namespace larkvale::test {

using proxy::Address;
using proxy::Fd;
namespace fs = std::filesystem;

namespace {

// Used by both the client's document and the ss-server configuration, so the two sides always
// agree.
constexpr const char *kPassword = "lab-password-7f3a";
constexpr const char *kMethod = "aes-256-gcm";

// An answer to a query for one A record: kName has kWebAddress, every other name and type has none.
std::string resolve(const std::string &query)
{
    // The shortest question is 17 bytes: a 12-byte header, the zero byte of an empty name, and two
    // bytes each for type and class.
    if (query.size() < 17)
        return {};
    std::size_t at = 12;
    std::string name;
    while (at < query.size() && query[at] != 0) {
        const auto length = std::size_t(static_cast<unsigned char>(query[at]));
        // Lengths above 63 are not plain labels in DNS. The second test keeps the label and the
        // byte after it inside the query, so the next round has a length to read.
        if (length > 63 || at + 1 + length >= query.size())
            return {};
        name += (name.empty() ? "" : ".") + query.substr(at + 1, length);
        at += 1 + length;
    }
    // Here the position is on the closing zero byte; it, the type and the class make up the 5
    // bytes.
    if (at + 5 > query.size())
        return {};
    const bool wantsA = query[at + 1] == 0 && query[at + 2] == 1;
    const bool known = name == NamespaceLab::kName && wantsA;
    std::string answer = query.substr(0, at + 5); // header and question
    // 0x81 marks a response with recursion desired, and 0x80 says recursion is available with code
    // 0. An unknown name therefore gets a successful answer without records, not a "no such name"
    // error.
    answer[2] = char(0x81);
    answer[3] = char(0x80);
    answer[6] = 0;
    answer[7] = known ? 1 : 0;
    // Authority and additional counts go to zero because the copy above stops after the question,
    // dropping additional records the query may have carried.
    answer[8] = answer[9] = answer[10] = answer[11] = 0;
    if (known) {
        // c0 0c points back to offset 12, where the question's name starts. Then come type A,
        // class IN, a lifetime of 0x3c = 60 seconds and an address length of 4. The explicit 12
        // keeps the zero bytes.
        answer += std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04", 12);
        in_addr a{};
        inet_pton(AF_INET, NamespaceLab::kWebAddress, &a);
        answer.append(reinterpret_cast<const char *>(&a), 4);
    }
    return answer;
}

// Reads the address as IPv4 without checking the family, which fits because the servers here are
// bound to IPv4 addresses.
std::string peerOf(const Address &a)
{
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(&a.storage)->sin_addr, text, sizeof text);
    return text;
}

} // namespace

// Returns the reason to skip, or an empty string when the lab can be built. Root is checked first,
// as the rest is of no use without it.
std::string NamespaceLab::unavailable()
{
    if (::geteuid() != 0)
        return "needs root (network namespaces and a TUN device)";
    if (::access("/dev/net/tun", R_OK | W_OK) != 0)
        return "no /dev/net/tun";
    if (tun::runTool("ip", {"netns", "list"}).status != 0)
        return "ip netns is not available";
    if (tun::runTool("nft", {"--version"}).status != 0)
        return "nft (nftables) is not installed";
    // Only these two directories are searched, so an ss-server elsewhere on the PATH counts as not
    // installed.
    for (const char *dir : {"/usr/bin/", "/usr/local/bin/"}) {
        if (::access((std::string(dir) + "ss-server").c_str(), X_OK) == 0)
            return {};
    }
    return "ss-server (shadowsocks-libev) is not installed";
}

NamespaceLab::NamespaceLab()
{
    std::signal(SIGPIPE, SIG_IGN); // a reader that goes away mid-transfer must not end the test
    // The process id keeps test processes that run side by side apart. It also means that one
    // process can have only one lab at a time. The prefixes are short because Linux limits
    // interface names to 15 characters.
    const std::string id = std::to_string(::getpid());
    m_client = "lvtc" + id;
    m_internet = "lvti" + id;
    const std::string veth = "lvc" + id, peer = "lvi" + id;
    // The chain stops at the first failure, which run() has then noted in m_error. The order
    // counts: an interface loses its addresses when it changes namespace, so it is moved first,
    // and the default route needs the link up with its address set. The web and resolver addresses
    // sit on the far loopback, reached through the router address.
    const bool built =
        run({"netns", "add", m_client}) && run({"netns", "add", m_internet}) &&
        run({"link", "add", veth, "type", "veth", "peer", "name", peer}) &&
        run({"link", "set", veth, "netns", m_client}) && run({"link", "set", peer, "netns", m_internet}) &&
        run({"-n", m_client, "addr", "add", std::string(kClientAddress) + "/24", "dev", veth}) &&
        run({"-n", m_client, "link", "set", veth, "up"}) && run({"-n", m_client, "link", "set", "lo", "up"}) &&
        run({"-n", m_client, "route", "add", "default", "via", kRouterAddress}) &&
        run({"-n", m_internet, "addr", "add", std::string(kRouterAddress) + "/24", "dev", peer}) &&
        run({"-n", m_internet, "link", "set", peer, "up"}) && run({"-n", m_internet, "link", "set", "lo", "up"}) &&
        run({"-n", m_internet, "addr", "add", std::string(kWebAddress) + "/32", "dev", "lo"}) &&
        run({"-n", m_internet, "addr", "add", std::string(kResolverAddress) + "/32", "dev", "lo"});
    if (!built)
        return;
    // `ip netns exec` gives the client this resolver: one on its local network, as a home router is.
    std::error_code ec;
    fs::create_directories("/etc/netns/" + m_client, ec);
    std::ofstream("/etc/netns/" + m_client + "/resolv.conf") << "nameserver " << kRouterAddress << "\n";
    // Kept open for the lab's lifetime, since setns needs the descriptor each time a thread
    // enters.
    m_clientFd = ::open(("/run/netns/" + m_client).c_str(), O_RDONLY | O_CLOEXEC);
    m_internetFd = ::open(("/run/netns/" + m_internet).c_str(), O_RDONLY | O_CLOEXEC);
    if (m_clientFd < 0 || m_internetFd < 0) {
        m_error = "cannot open the namespaces";
        return;
    }
    // The servers live on one thread inside the internet namespace: ss-server ends when the thread that started it
    // does.
    m_internetThread = std::thread([this] { serveInternet(); });
    std::unique_lock lock(m_mutex);
    // Failure ends this wait as well: serveInternet reports on each of its return paths, and the
    // caller then finds the reason in error().
    m_changed.wait(lock, [this] { return m_internetUp; });
}

NamespaceLab::~NamespaceLab()
{
    m_stopping = true;
    m_changed.notify_all();
    // This thread fills m_servers, so it is joined first; afterwards the list no longer changes
    // and can be walked without a lock. Idle server threads look at m_stopping about every 100 ms.
    if (m_internetThread.joinable())
        m_internetThread.join();
    for (auto &t : m_servers)
        t.join();
    if (m_clientFd >= 0)
        ::close(m_clientFd);
    if (m_internetFd >= 0)
        ::close(m_internetFd);
    // Deleting the namespaces removes the veth pair and everything configured inside them.
    tun::runTool("ip", {"netns", "del", m_client});
    tun::runTool("ip", {"netns", "del", m_internet});
    std::error_code ec;
    fs::remove_all("/etc/netns/" + m_client, ec);
    fs::remove("/etc/netns", ec); // only when empty: it may hold others' resolvers
}

bool NamespaceLab::run(const std::vector<std::string> &args)
{
    const auto result = tun::runTool("ip", args);
    // Keeps the first failure only, with its full command, as in "ip netns add lvtc42: " followed
    // by the tool's output.
    if (result.status != 0 && m_error.empty()) {
        m_error = "ip";
        for (const auto &a : args)
            m_error += " " + a;
        m_error += ": " + result.output;
    }
    return result.status == 0;
}

// Moves only the calling thread, and nothing here moves it back. Call it on a thread that ends
// after the work, or the rest of the test would carry on inside the client.
bool NamespaceLab::enterClient() const
{
    return m_clientFd >= 0 && ::setns(m_clientFd, CLONE_NEWNET) == 0;
}

tun::CommandResult NamespaceLab::inClient(const std::vector<std::string> &args) const
{
    std::vector<std::string> all{"netns", "exec", m_client};
    all.insert(all.end(), args.begin(), args.end());
    return tun::runTool("ip", all);
}

std::string NamespaceLab::udpEcho(const std::string &payload, int waitMs) const
{
    std::string answer;
    // A thread of its own, so that the caller stays in its namespace. It is joined at once, which
    // keeps the captured references valid. Failure and time-out both leave the answer empty.
    std::thread([&] {
        if (!enterClient())
            return;
        Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const Address to = *Address::numeric(kWebAddress, kEchoPort);
        if (::sendto(fd.get(), payload.data(), payload.size(), 0, to.raw(), to.length) < 0)
            return;
        pollfd p{fd.get(), POLLIN, 0};
        if (::poll(&p, 1, waitMs) != 1)
            return;
        std::array<char, 2048> buffer;
        const ssize_t n = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
        if (n > 0)
            answer.assign(buffer.data(), std::size_t(n));
    }).join();
    return answer;
}

// Takes the same mutex as the getters, which return copies, so a test may read the lists while the
// servers are still adding to them.
void NamespaceLab::record(std::vector<std::string> &into, const std::string &peer)
{
    std::lock_guard lock(m_mutex);
    into.push_back(peer);
}

std::vector<std::string> NamespaceLab::webPeers() const
{
    std::lock_guard lock(m_mutex);
    return m_webPeers;
}

std::vector<std::string> NamespaceLab::resolverPeers() const
{
    std::lock_guard lock(m_mutex);
    return m_resolverPeers;
}

std::vector<std::string> NamespaceLab::echoPeers() const
{
    std::lock_guard lock(m_mutex);
    return m_echoPeers;
}

// Gives policy rules, IPv4 routes, links and the nftables ruleset as one text, meant to be
// compared as a whole before and after a connection. A changed line anywhere in it makes the two
// differ.
std::string NamespaceLab::clientNetwork() const
{
    std::string text;
    for (const auto &args : std::vector<std::vector<std::string>>{{"-4", "rule"},
                                                                  {"-6", "rule"},
                                                                  {"-4", "route", "show", "table", "all"},
                                                                  {"-o", "link"}})
        text += tun::runTool("ip", [&] {
                    std::vector<std::string> all{"-n", m_client};
                    all.insert(all.end(), args.begin(), args.end());
                    return all;
                }())
                    .output;
    text += inClient({"nft", "list", "ruleset"}).output;
    return text;
}

nlohmann::json NamespaceLab::document() const
{
    nlohmann::json doc{{"password", kPassword}, {"method", kMethod}, {"protocol", "origin"}, {"protocol_param", ""},
                       {"obfs", "plain"},       {"obfs_param", ""},  {"udp", "true"},        {"idle_timeout", 30},
                       {"connect_timeout", 6},  {"udp_timeout", 6}};
    // The tunnel server shares its address with the web server and differs only in port. The
    // listen addresses are loopback ones, so they exist separately in each namespace.
    doc["client_settings"] = nlohmann::json{{"server", kWebAddress},
                                            {"server_port", kServerPort},
                                            {"listen_address", "127.0.0.1"},
                                            {"listen_port", 1080},
                                            {"bind_ifaddress", kClientAddress},
                                            {"acl_file", ""},
                                            {"log_file", ""},
                                            {"stat_address", "127.0.0.1:1090"},
                                            {"stat_token", "0123456789abcdef0123456789abcdef"}};
    return doc;
}

void NamespaceLab::serveInternet()
{
    proxy::ShadowsocksProcess server;
    // Keeps an earlier error if there is one, and sets the flag under the mutex the constructor
    // waits with, so the wake-up cannot be missed.
    const auto up = [this](const std::string &error) {
        std::lock_guard lock(m_mutex);
        if (!error.empty() && m_error.empty())
            m_error = error;
        m_internetUp = true;
        m_changed.notify_all();
    };
    // Must come before anything else is started: ss-server, the sockets and the serving threads
    // all take over the namespace this thread is in when they are created.
    if (::setns(m_internetFd, CLONE_NEWNET) != 0)
        return up("cannot enter the internet namespace");
    std::string error;
    const nlohmann::json config{{"server", kWebAddress}, {"server_port", kServerPort}, {"password", kPassword},
                                {"method", kMethod},     {"mode", "tcp_and_udp"},      {"timeout", 60}};
    if (!server.start("ss-server", config.dump(), {}, error, proxy::ShadowsocksProcess::Output::Discard))
        return up("cannot start ss-server: " + error);
    Fd web = proxy::listenTcp(*Address::numeric(kWebAddress, 80), error);
    Fd echo = proxy::bindUdp(*Address::numeric(kWebAddress, kEchoPort), error);
    Fd resolver = proxy::bindUdp(*Address::numeric(kResolverAddress, 53), error);
    if (!web || !echo || !resolver)
        return up("cannot open the servers: " + error);
    // ss-server accepts once it listens; a connection attempt tells.
    for (int i = 0; i < 100; ++i) {
        std::string ignored;
        if (proxy::connectTcp(*Address::numeric(kWebAddress, kServerPort), std::nullopt, ignored))
            break;
        // With 100 tries and 50 ms between them, a server that refuses at once is given about five
        // seconds. A successful connection is only a probe and is dropped again.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The lambdas are mutable so that the captured descriptor can be moved on into the serving
    // method, which then owns it.
    m_servers.emplace_back([this, fd = std::move(web)]() mutable { serveWeb(std::move(fd)); });
    m_servers.emplace_back([this, fd = std::move(echo)]() mutable { serveUdp(std::move(fd), false); });
    m_servers.emplace_back([this, fd = std::move(resolver)]() mutable { serveUdp(std::move(fd), true); });
    // Reported only after all three threads are in m_servers, so a lab that came up has its full
    // list.
    up({});
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopping.load(); });
    // Released before stopping ss-server, so server threads that want to record a peer are not
    // held up meanwhile.
    lock.unlock();
    server.stop();
}

void NamespaceLab::serveWeb(Fd listener)
{
    while (!m_stopping) {
        pollfd p{listener.get(), POLLIN, 0};
        // Time-out and error both lead back to the loop condition, so m_stopping is noticed within
        // about 100 ms.
        if (::poll(&p, 1, 100) != 1)
            continue;
        Address peer;
        peer.length = sizeof peer.storage;
        Fd client(::accept4(listener.get(), peer.raw(), &peer.length, SOCK_CLOEXEC));
        if (!client)
            continue;
        // Recorded before the request is read, so once a client has its response, its address is
        // already in the list.
        record(m_webPeers, peerOf(peer));
        // One request per connection: "GET /bytes/N" sends N bytes, anything else a greeting.
        std::string request;
        std::array<char, 2048> buffer;
        // Connections are served one after another; this keeps a silent client from blocking the
        // next for longer than five seconds per read.
        proxy::setReceiveTimeout(client.get(), std::chrono::seconds(5));
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client.get(), buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            request.append(buffer.data(), std::size_t(n));
        }
        std::size_t bytes = 0;
        // The prefix is 11 characters long, and the conversion stops at the space after the
        // number: "GET /bytes/70000 HTTP/1.0" gives 70000.
        if (request.rfind("GET /bytes/", 0) == 0)
            bytes = std::stoull(request.substr(11));
        const std::string body = bytes ? std::string() : std::string("hello from the internet\n");
        const std::size_t length = bytes ? bytes : body.size();
        proxy::writeAll(client.get(), "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + body);
        const std::string chunk(1 << 16, 'x');
        // 70000 bytes go out as 65536 and then 4464. Checking m_stopping here lets the lab close
        // in the middle of a long transfer.
        for (std::size_t sent = 0; sent < bytes && !m_stopping;) {
            const std::size_t n = std::min(chunk.size(), bytes - sent);
            if (!proxy::writeAll(client.get(), std::string_view(chunk).substr(0, n)))
                break;
            sent += n;
        }
    }
}

void NamespaceLab::serveUdp(Fd socket, bool resolver)
{
    std::array<char, 2048> buffer;
    while (!m_stopping) {
        pollfd p{socket.get(), POLLIN, 0};
        if (::poll(&p, 1, 100) != 1)
            continue;
        Address peer;
        peer.length = sizeof peer.storage;
        const ssize_t n = ::recvfrom(socket.get(), buffer.data(), buffer.size(), 0, peer.raw(), &peer.length);
        if (n <= 0)
            continue;
        // As with the web server, the peer is noted before the reply, so a client holding an
        // answer can count on the entry.
        record(resolver ? m_resolverPeers : m_echoPeers, peerOf(peer));
        const std::string in(buffer.data(), std::size_t(n));
        const std::string out = resolver ? resolve(in) : in;
        // Only the resolver can produce an empty reply, for a malformed query, which then goes
        // unanswered.
        if (!out.empty())
            ::sendto(socket.get(), out.data(), out.size(), 0, peer.raw(), peer.length);
    }
}

} // namespace larkvale::test
