// The real proxy between a SOCKS5 client and Debian's ss-server: the path every byte takes, the routing rules,
// the statistics, the plugins, and what it keeps secret.
#include "tests/tools/proxy/proxy_run.h"
#include "tests/tools/proxy/socks_client.h"
#include "tools/local-service/node_servers.h"
#include "tools/local-service/plain_pages.h"
#include "tools/proxy/net.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace larkvale {
namespace {

using Json = nlohmann::json;
using localservice::NodeTunnel;
using test::ProxyRun;

// Node servers send from here (LARKVALE_DEMO_NODE_OUTBOUND); the proxy's direct connections from kDirect.
constexpr const char *kThroughNode = "127.0.0.2";
constexpr const char *kDirect = "127.0.0.3";
// Written into the client document as stat_token and expected back in each statistics report.
constexpr const char *kToken = "6b1f0c2e9a4d4e5f8a7b6c5d4e3f2a1b";

// Answers every datagram with itself and remembers who sent it.
class UdpEcho {
public:
    // The thread starts in the body, after the socket and port are set and all members are
    // constructed, including the mutex and the list declared after m_thread.
    UdpEcho()
    {
        std::string error;
        m_socket = proxy::bindUdp(proxy::Address::loopback(0), error);
        m_port = proxy::localAddress(m_socket.get()).port();
        m_thread = std::thread([this] {
            char buffer[65536];
            while (!m_stop) {
                pollfd p{m_socket.get(), POLLIN, 0};
                // Waits at most 50 ms at a time, so the loop soon sees m_stop even when no
                // datagram arrives.
                if (::poll(&p, 1, 50) != 1)
                    continue;
                proxy::Address from;
                // recvfrom reads this length as the room available and overwrites it with the real
                // size, so it must be set before each call.
                from.length = sizeof from.storage;
                const ssize_t n = ::recvfrom(m_socket.get(), buffer, sizeof buffer, 0, from.raw(), &from.length);
                if (n < 0)
                    continue;
                {
                    // The sender is noted before the echo goes out, so a client that has its
                    // answer will find the entry already in senders(). The lock is released before
                    // sending.
                    std::lock_guard lock(m_mutex);
                    m_senders.push_back(from.text());
                }
                ::sendto(m_socket.get(), buffer, std::size_t(n), 0, from.raw(), from.length);
            }
        });
    }
    ~UdpEcho()
    {
        // The flag must be set before the join, or the thread would never end. The socket is a
        // member and closes only after this body, when nothing uses it any more.
        m_stop = true;
        m_thread.join();
    }
    std::uint16_t port() const { return m_port; }
    std::vector<std::string> senders() const
    {
        // Returns a copy made under the lock, since the thread may append at any moment.
        std::lock_guard lock(m_mutex);
        return m_senders;
    }

private:
    proxy::Fd m_socket;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_senders;
};

// Puts a page server, node servers and a statistics socket around a real proxy process. A test
// calls document() to build the settings, changes them if it needs to, and passes them to start().
// The order matters, because document() also picks the SOCKS port that start() and the client
// helpers use. The run is a local of the test body, so the proxy is gone before the fixture's
// servers are.
class ProxyProcessTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. The certificates are shared by the node servers of all its
    // tests, and the CA file written here is what start() points the proxy to.
    static void SetUpTestSuite()
    {
        s_certificates = new localservice::TestCertificates();
        s_caDir = new test::TempDir();
        ASSERT_TRUE(s_certificates->writeCaPem(s_caDir->filePath("ca.pem")));
    }
    static void TearDownTestSuite()
    {
        delete s_caDir;
        delete s_certificates;
    }

    void SetUp() override
    {
        m_pagesPort = std::uint16_t(m_pages.start());
        ASSERT_GT(m_pagesPort, 0);
        std::string error;
        // Bound before any proxy starts, so its port is known when document() writes stat_address
        // and early reports wait in the socket.
        m_stats = proxy::bindUdp(proxy::Address::loopback(0), error);
        ASSERT_TRUE(m_stats) << error;
        ASSERT_TRUE(m_rulesDir.isValid());
        std::ofstream(m_rulesDir.filePath("rules.acl")) << "[proxy_all]\n[bypass_list]\n(^|\\.)localhost$\n";
    }

    // The document the client writes for a node served here.
    Json document(int node, const NodeTunnel &tunnel)
    {
        const int serverPort = m_servers.ensure(node, tunnel, *s_certificates);
        EXPECT_GT(serverPort, 0) << "ss-server did not start (is shadowsocks-libev installed?)";
        // A new port for each call. After a second call, m_socksPort no longer matches a proxy
        // started from an earlier document.
        m_socksPort = proxy::freeLoopbackPort();
        Json doc{
            {"password", tunnel.password}, {"method", tunnel.method}, {"protocol", "origin"}, {"protocol_param", ""},
            {"obfs", tunnel.obfs},         {"obfs_param", ""},        {"udp", "true"},        {"idle_timeout", 30},
            {"connect_timeout", 6},        {"udp_timeout", 6}};
        doc["client_settings"] =
            Json{{"server", "127.0.0.1"},
                 {"server_port", serverPort},
                 {"listen_address", "127.0.0.1"},
                 {"listen_port", m_socksPort},
                 {"bind_ifaddress", kDirect},
                 {"acl_file", m_rulesDir.filePath("rules.acl")},
                 {"log_file", ""},
                 {"stat_address", "127.0.0.1:" + std::to_string(proxy::localAddress(m_stats.get()).port())},
                 {"stat_token", kToken}};
        // The section is present only for nodes over TLS; the other documents leave it out
        // entirely.
        if (tunnel.overTls)
            doc["over_tls_settings"] = Json{
                {"enable", true}, {"server_domain", localservice::NodeServers::kOverTlsDomain}, {"path", "/chat/"}};
        return doc;
    }

    std::unique_ptr<ProxyRun> start(const Json &doc)
    {
        auto run = std::make_unique<ProxyRun>(
            doc, std::vector<std::string>{"LARKVALE_OVER_TLS_CA_FILE=" + s_caDir->filePath("ca.pem")});
        // Waiting for this text keeps clients from connecting before the proxy listens. It is an
        // EXPECT because ASSERT macros can be used only in functions that return void.
        EXPECT_TRUE(run->waitForOutput("listening on 127.0.0.1:" + std::to_string(m_socksPort))) << run->output();
        return run;
    }

    std::string lastPeer() const
    {
        const auto peers = m_pages.peers();
        // With no visitor yet this gives an empty string, so a comparison with an address fails
        // cleanly instead of reading past an empty list.
        return peers.empty() ? std::string() : peers.back();
    }

    // The newest statistics datagram within the time, or null.
    Json nextReport(int timeoutMs = 3000)
    {
        pollfd p{m_stats.get(), POLLIN, 0};
        // One call takes at most one datagram off the socket. A timeout gives null, and text that
        // does not parse gives a discarded value because exceptions are off; is_object() is false
        // for both.
        if (::poll(&p, 1, timeoutMs) != 1)
            return nullptr;
        char buffer[2048];
        const ssize_t n = ::recv(m_stats.get(), buffer, sizeof buffer, 0);
        return n > 0 ? Json::parse(std::string(buffer, std::size_t(n)), nullptr, false) : Json();
    }

    static inline localservice::TestCertificates *s_certificates = nullptr;
    static inline test::TempDir *s_caDir = nullptr;
    localservice::NodeServers m_servers;
    localservice::PlainPages m_pages;
    std::uint16_t m_pagesPort = 0;
    std::uint16_t m_socksPort = 0;
    proxy::Fd m_stats;
    test::TempDir m_rulesDir;
};

const NodeTunnel kPlainNode{"aes-256-gcm", "node-secret-1", "plain"};

TEST_F(ProxyProcessTest, TrafficGoesThroughTheServerOrDirectAsTheRulesSayAndIsCountedExactly)
{
    auto run = start(document(1, kPlainNode));
    std::int64_t sent = 0;
    std::int64_t received = 0;
    // Every fetch goes through this lambda so that sent and received stay equal to what the proxy
    // should report. The bypassed fetch is counted as well, so the statistics must include direct
    // traffic. A failed exchange adds nothing.
    auto fetch = [&](const std::string &host, const std::string &path, const std::string &body = {}) {
        const auto exchange = test::httpThroughSocks(m_socksPort, host, m_pagesPort, path, body);
        EXPECT_TRUE(exchange) << host << path;
        if (!exchange)
            return test::HttpExchange();
        sent += exchange->sent;
        received += exchange->received;
        return *exchange;
    };

    EXPECT_NE(fetch("127.0.0.1", "/page").response.find(localservice::PlainPages::kPage), std::string::npos);
    EXPECT_EQ(lastPeer(), kThroughNode) << "the page was not fetched through the node's server";
    EXPECT_NE(fetch("localhost", "/page").response.find(localservice::PlainPages::kPage), std::string::npos);
    EXPECT_EQ(lastPeer(), kDirect) << "a bypassed name must go direct, from the bind address";

    // More than the body's 3000000 bytes, because the response headers are counted too.
    EXPECT_GT(fetch("127.0.0.1", "/bytes/3000000").received, 3000000);
    const std::string upload(700000, 'u');
    // The page server answers with the number of bytes it received, which shows that the whole
    // upload arrived.
    EXPECT_NE(fetch("127.0.0.1", "/sink", upload).response.find("700000"), std::string::npos);
    EXPECT_EQ(lastPeer(), kThroughNode);

    // The counters are the bytes the client moved after the handshake, to the byte.
    Json report;
    // Zero means no report has been seen yet. The first report sets the value and the later ones
    // must repeat it.
    std::int64_t begin = 0;
    std::int64_t txSum = 0;
    // Reports can lag behind the traffic, so up to eight are read, and the loop stops as soon as
    // both totals match. If they never do, the checks after the loop show the last values.
    for (int i = 0; i < 8; ++i) {
        report = nextReport();
        ASSERT_TRUE(report.is_object()) << run->output();
        if (begin == 0)
            begin = report["begin_time"].get<std::int64_t>();
        EXPECT_EQ(report["begin_time"], begin);
        EXPECT_EQ(report["token"], kToken);
        // tx is added up over the reports read, while t_sent_data is already a running total. The
        // sum may fall short of the bytes sent but must not exceed them.
        txSum += report["tx"].get<std::int64_t>();
        if (report["t_sent_data"] == sent && report["t_recv_data"] == received)
            break;
    }
    EXPECT_EQ(report["t_sent_data"], sent);
    EXPECT_EQ(report["t_recv_data"], received);
    EXPECT_LE(txSum, sent);
}

TEST_F(ProxyProcessTest, UdpDatagramsGoThroughTheServerAndComeBack)
{
    auto run = start(document(1, kPlainNode));
    UdpEcho echo;
    const auto answer = test::udpRoundTrip(m_socksPort, "127.0.0.1", echo.port(), "ping through the tunnel");
    ASSERT_TRUE(answer) << run->output();
    EXPECT_EQ(*answer, "ping through the tunnel");
    // No wait is needed: UdpEcho records the sender before it sends the answer just received.
    ASSERT_FALSE(echo.senders().empty());
    EXPECT_EQ(echo.senders().back().rfind(std::string(kThroughNode) + ":", 0), 0u) << echo.senders().back();
}

TEST_F(ProxyProcessTest, EveryKindOfNodeCarriesAPage)
{
    const struct {
        int node;
        NodeTunnel tunnel;
    } cases[] = {
        {2, {"chacha20-ietf-poly1305", "node-secret-2", "plain"}},
        {3, {"aes-256-gcm", "node-secret-3", "http_simple"}},
        {4, {"aes-128-gcm", "node-secret-4", "tls1.2_ticket_auth"}},
        {5, {"chacha20-ietf-poly1305", "node-secret-5", "plain", true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tunnel.method + " " + c.tunnel.obfs + (c.tunnel.overTls ? " over TLS" : ""));
        // A new proxy for each case; the previous one is destroyed at the end of its loop pass.
        auto run = start(document(c.node, c.tunnel));
        const auto exchange = test::httpThroughSocks(m_socksPort, "127.0.0.1", m_pagesPort, "/page");
        ASSERT_TRUE(exchange) << run->output();
        EXPECT_NE(exchange->response.find(localservice::PlainPages::kPage), std::string::npos) << run->output();
        EXPECT_EQ(lastPeer(), kThroughNode);
    }
}

TEST_F(ProxyProcessTest, ConnectionsToTheServerLeaveFromTheBindAddress)
{
    // A stand-in server that only notes where connections and datagrams come from.
    std::string error;
    proxy::Fd tcp = proxy::listenTcp(proxy::Address::loopback(0), error);
    ASSERT_TRUE(tcp) << error;
    const std::uint16_t port = proxy::localAddress(tcp.get()).port();
    // Uses the same port number as the TCP listener, because the document has a single server_port
    // for both.
    proxy::Fd udp = proxy::bindUdp(proxy::Address::loopback(port), error);
    ASSERT_TRUE(udp) << error;
    const std::string fromBind = std::string(kDirect) + ":";

    const struct {
        const char *what;
        NodeTunnel tunnel;
    } cases[] = {
        {"plain: ss-local itself", kPlainNode},
        {"over TLS: the plugin, through the proxy's relay", {"aes-256-gcm", "node-secret-8", "plain", true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Json doc = document(1, c.tunnel);
        doc["client_settings"]["server_port"] = port;
        if (c.tunnel.overTls)
            doc["over_tls_settings"]["server_domain"] = "localhost";
        auto run = start(doc);
        proxy::Fd client = test::socksConnect(m_socksPort, "198.51.100.7", 80);
        ASSERT_TRUE(client);
        ASSERT_TRUE(proxy::writeAll(client.get(), "GET / HTTP/1.0\r\n\r\n"));
        pollfd p{tcp.get(), POLLIN, 0};
        // A listening socket becomes readable when a connection is waiting, so the accept below
        // does not block.
        ASSERT_EQ(::poll(&p, 1, 10000), 1) << run->output();
        proxy::Address peer;
        peer.length = sizeof peer.storage;
        proxy::Fd accepted(::accept(tcp.get(), peer.raw(), &peer.length));
        // Only the address is compared, as the source port differs from one connection to the
        // next.
        EXPECT_EQ(peer.text().rfind(fromBind, 0), 0u) << peer.text();
        if (c.tunnel.overTls)
            continue; // the plugin carries TCP only
        test::udpRoundTrip(m_socksPort, "198.51.100.7", 53, "query", std::chrono::milliseconds(100));
        pollfd q{udp.get(), POLLIN, 0};
        ASSERT_EQ(::poll(&q, 1, 5000), 1) << run->output();
        proxy::Address sender;
        sender.length = sizeof sender.storage;
        char buffer[2048];
        ASSERT_GT(::recvfrom(udp.get(), buffer, sizeof buffer, 0, sender.raw(), &sender.length), 0);
        EXPECT_EQ(sender.text().rfind(fromBind, 0), 0u) << sender.text();
    }
}

TEST_F(ProxyProcessTest, AWrongPasswordMovesNothingAndSaysSo)
{
    Json doc = document(1, kPlainNode);
    // Changed after document() has started the node with the right password, so only the proxy's
    // side is wrong.
    doc["password"] = "not-the-node-secret";
    auto run = start(doc);
    const std::size_t before = m_pages.peers().size();
    const auto exchange = test::httpThroughSocks(m_socksPort, "127.0.0.1", m_pagesPort, "/page");
    // Either outcome will do: the exchange fails outright, or the connection ends without a byte
    // of response.
    EXPECT_TRUE(!exchange || exchange->response.empty());
    // An unchanged visitor count shows that the request did not reach the page server by any path,
    // direct ones included.
    EXPECT_EQ(m_pages.peers().size(), before);
    EXPECT_TRUE(run->waitForOutput("wrong password", std::chrono::seconds(10))) << run->output();
}

TEST_F(ProxyProcessTest, WhatItCannotSpeakEndsItBeforeTheReadyText)
{
    // One document entry to override, its unsupported value, and the text the output must contain,
    // which names the rejected value.
    const struct {
        const char *key;
        const char *value;
        const char *said;
    } cases[] = {
        {"protocol", "auth_sha1_v4", "protocol \"auth_sha1_v4\""},
        {"method", "rot13", "cipher \"rot13\""},
        {"obfs", "random_head", "obfuscation \"random_head\""},
    };
    for (const auto &c : cases) {
        Json doc = document(1, kPlainNode);
        doc[c.key] = c.value;
        // Made directly and not through start(), which would wait for the ready text that must not
        // appear here.
        ProxyRun run(doc);
        const int status = run.waitForExit();
        ASSERT_NE(status, -1) << c.key;
        // WIFEXITED rules out death by a signal: the proxy has to end by itself with a nonzero
        // status.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << c.key;
        EXPECT_EQ(run.output().find("listening on"), std::string::npos) << run.output();
        EXPECT_NE(run.output().find(c.said), std::string::npos) << run.output();
    }
}

TEST_F(ProxyProcessTest, ThePasswordIsInNoArgumentOutputOrFileAndItsHelpersEndWithIt)
{
    const NodeTunnel tunnel{"aes-256-gcm", "never-shown-7f3a9c", "plain", true};
    // Taken before the proxy starts, so that any file it writes is new enough for the search
    // below. It uses the file clock because it is compared with last_write_time.
    const auto startedAt = std::filesystem::file_time_type::clock::now();
    auto run = start(document(6, tunnel));
    ASSERT_TRUE(test::httpThroughSocks(m_socksPort, "127.0.0.1", m_pagesPort, "/page"));

    // The proxy, ss-local and its plugin (which ss-local may still be starting).
    std::vector<pid_t> family;
    const auto familyDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Rebuilds the list from the proxy's pid on each pass until it has three processes or ten
    // seconds have gone by.
    do {
        family = {run->pid()};
        // The vector grows while it is walked, so children of children are found too. An index is
        // needed, as push_back can invalidate iterators. Parents come before their children:
        // family[0] is the proxy and family[1] its first child.
        for (std::size_t i = 0; i < family.size(); ++i) {
            for (pid_t child : test::childrenOf(family[i]))
                family.push_back(child);
        }
    } while (family.size() < 3 && std::chrono::steady_clock::now() < familyDeadline);
    ASSERT_GE(family.size(), 3u) << "expected ss-local and its plugin below the proxy";
    for (pid_t pid : family)
        EXPECT_EQ(test::commandLineOf(pid).find(tunnel.password), std::string::npos) << pid;
    // ss-local reads its configuration from memory.
    const auto handedOver = std::filesystem::read_symlink("/proc/" + std::to_string(family[1]) + "/fd/3");
    // On Linux the descriptor link of an in-memory file starts with "/memfd:"; a configuration on
    // disk would show its path here.
    EXPECT_EQ(handedOver.string().rfind("/memfd:", 0), 0u) << handedOver;
    EXPECT_EQ(run->output().find(tunnel.password), std::string::npos);
    // No file written since the start holds it: the run's directory and the temporary directory.
    for (const auto &root : {std::filesystem::path(run->dir().path()), std::filesystem::temp_directory_path()}) {
        std::error_code ec;
        // The error_code forms keep the walk from throwing when a file disappears or cannot be
        // read, which is likely in a shared temporary directory.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root, std::filesystem::directory_options::skip_permission_denied, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // Skips whatever is not a regular file, is larger than 1 MiB (1 << 20 bytes) or was
            // last written before the start.
            if (ec || !it->is_regular_file(ec) || it->file_size(ec) > (1 << 20) || it->last_write_time(ec) < startedAt)
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(content.find(tunnel.password), std::string::npos) << it->path();
        }
    }

    ::kill(run->pid(), SIGKILL);
    // SIGKILL gives the proxy no chance to stop its helpers, so they have to end without its help.
    ASSERT_NE(run->waitForExit(), -1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto alive = [&] {
        for (std::size_t i = 1; i < family.size(); ++i) {
            // Signal 0 only asks whether the process exists. One that has ended but is not yet
            // reaped still exists, with an empty command line, and counts as gone. The loop starts
            // at 1 to leave out the proxy itself.
            if (::kill(family[i], 0) == 0 && !test::commandLineOf(family[i]).empty())
                return true;
        }
        return false;
    };
    // The helpers may need a moment to notice, so they get up to ten seconds, checked every 20 ms.
    while (alive() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(alive()) << "ss-local or its plugin outlived the proxy";
}

} // namespace
} // namespace larkvale
