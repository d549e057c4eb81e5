// The real adapter and proxy, started by the real supervisor inside a namespace of their own: programs that know
// nothing of proxies reach the "internet" through ss-server, and every way the tunnel ends leaves the network as it
// was.

#include "host/tunnel/tunnel_supervisor.h"
#include "tests/common/temp_dir.h"
#include "tests/tools/tun/namespace_lab.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <span>
#include <thread>

namespace larkvale::test {
namespace {

namespace fs = std::filesystem;

bool fromInternet(const std::vector<std::string> &peers)
{
    return !peers.empty() && peers.back().rfind("198.51.100.", 0) == 0;
}

class AdapterNamespaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Inside the lab only: everywhere else the suite keeps the adapter off.
        ::setenv("LARKVALE_TUN_PROXY_ONLY", "0", 1);
        ::setenv("LARKVALE_TUN_RESOLVER", NamespaceLab::kResolverAddress, 1);
    }

    void SetUp() override
    {
        const std::string why = NamespaceLab::unavailable();
        if (!why.empty())
            GTEST_SKIP() << "the adapter's namespace test " << why;
        m_lab = std::make_unique<NamespaceLab>();
        ASSERT_EQ(m_lab->error(), "");
        const char *build = std::getenv("LARKVALE_BUILD_DIR");
        ASSERT_TRUE(build);
        m_supervisor.setDirectory(m_dir.path());
        for (const char *file : {"lark-proxy", "lark-tun", "liblark-proxy-bind.so"})
            fs::copy_file(fs::path(build) / file, fs::path(m_dir.path()) / file);
        m_before = m_lab->clientNetwork();
    }

    void TearDown() override
    {
        m_supervisor.stopAll();
        if (m_watch.joinable())
            m_watch.join();
    }

    // Opens inside the client namespace and watches there, as the host's open sequence does.
    bool connect()
    {
        bool opened = false;
        std::thread([&] { opened = m_lab->enterClient() && m_supervisor.openWithConfig(m_lab->document().dump()); })
            .join();
        if (opened)
            m_watch = std::thread([this] {
                if (m_lab->enterClient())
                    m_supervisor.watch();
            });
        return opened;
    }

    void waitUntilClosed()
    {
        if (m_watch.joinable())
            m_watch.join();
    }

    std::string fetch(const std::string &host)
    {
        return m_lab->inClient({"curl", "-s", "-m", "10", "http://" + host + "/"}).output;
    }

    TempDir m_dir;
    std::unique_ptr<NamespaceLab> m_lab;
    host::TunnelSupervisor m_supervisor;
    std::thread m_watch;
    std::string m_before;
};

TEST_F(AdapterNamespaceTest, CarriesTcpNamesAndUdpThroughTheServerAndRestoresOnDisconnect)
{
    // Without the tunnel the client reaches the web server directly, and its resolver does not answer.
    ASSERT_EQ(fetch(NamespaceLab::kWebAddress), "hello from the internet\n");
    EXPECT_EQ(m_lab->webPeers().back(), NamespaceLab::kClientAddress);
    EXPECT_NE(fetch(NamespaceLab::kName), "hello from the internet\n");

    ASSERT_TRUE(connect());
    const std::string during = m_lab->clientNetwork();
    EXPECT_NE(during.find("fwmark 0x4c41 lookup 19520"), std::string::npos) << during;
    EXPECT_NE(during.find("WINTUN"), std::string::npos) << during;
    bool adapterUp = false;
    std::thread([&] { adapterUp = m_lab->enterClient() && m_supervisor.adapterUp(); }).join();
    EXPECT_TRUE(adapterUp);

    // curl, with no proxy setting: its connection arrives from the server's side.
    EXPECT_EQ(fetch(NamespaceLab::kWebAddress), "hello from the internet\n");
    EXPECT_TRUE(fromInternet(m_lab->webPeers())) << m_lab->webPeers().back();
    // The name is looked up through the tunnel, although the resolver the client asks is on its local network.
    EXPECT_EQ(fetch(NamespaceLab::kName), "hello from the internet\n");
    EXPECT_TRUE(fromInternet(m_lab->resolverPeers()));
    // Plain UDP too.
    EXPECT_EQ(m_lab->udpEcho("ping over udp"), "ping over udp");
    EXPECT_TRUE(fromInternet(m_lab->echoPeers()));
    std::cout << "client network before:\n" << m_before << "client network while connected:\n" << during;

    // The user disconnects: the host ends both programs by force.
    m_supervisor.stopAll();
    waitUntilClosed();
    EXPECT_EQ(m_lab->clientNetwork(), m_before);
    std::thread([&] { adapterUp = m_lab->enterClient() && m_supervisor.adapterUp(); }).join();
    EXPECT_FALSE(adapterUp);
    EXPECT_EQ(fetch(NamespaceLab::kWebAddress), "hello from the internet\n");
    EXPECT_EQ(m_lab->webPeers().back(), NamespaceLab::kClientAddress);
}

TEST_F(AdapterNamespaceTest, KilledAdapterLeavesAWorkingNetworkAndTheNextConnectWorks)
{
    ASSERT_TRUE(connect());
    ASSERT_EQ(fetch(NamespaceLab::kWebAddress), "hello from the internet\n");
    ASSERT_TRUE(fromInternet(m_lab->webPeers()));

    const auto tunnel = m_supervisor.tunnel.processInfo.load();
    ASSERT_TRUE(tunnel);
    ASSERT_EQ(::kill(pid_t(tunnel->id()), SIGKILL), 0);
    // The host's watch sees it end, ends the proxy and removes what the adapter left.
    waitUntilClosed();
    EXPECT_EQ(m_lab->clientNetwork(), m_before);
    EXPECT_EQ(fetch(NamespaceLab::kWebAddress), "hello from the internet\n");
    EXPECT_EQ(m_lab->webPeers().back(), NamespaceLab::kClientAddress);

    ASSERT_TRUE(connect());
    EXPECT_EQ(fetch(NamespaceLab::kWebAddress), "hello from the internet\n");
    EXPECT_TRUE(fromInternet(m_lab->webPeers()));
}

TEST_F(AdapterNamespaceTest, AdapterKilledAfterItsHostLeavesAWorkingNetworkUntilTheStartUpCheckCleansUp)
{
    // Opened by a host that is gone since: nothing watches, so nothing restores.
    bool opened = false;
    std::thread([&] { opened = m_lab->enterClient() && m_supervisor.openWithConfig(m_lab->document().dump()); })
        .join();
    ASSERT_TRUE(opened);
    const auto tunnel = m_supervisor.tunnel.processInfo.load();
    ASSERT_TRUE(tunnel);
    ::kill(pid_t(tunnel->id()), SIGKILL);
    os::ProcessHandle::waitAny(std::span(&tunnel, 1));

    const std::string left = m_lab->clientNetwork();
    EXPECT_NE(left.find("lookup 19520"), std::string::npos) << "the rules were expected to outlive the adapter";
    EXPECT_EQ(left.find("WINTUN"), std::string::npos) << left;
    // They point into tables that died with the device: the network works meanwhile.
    EXPECT_EQ(fetch(NamespaceLab::kWebAddress), "hello from the internet\n");
    EXPECT_EQ(m_lab->webPeers().back(), NamespaceLab::kClientAddress);

    // The next host's start-up check finds no tunnel and removes them.
    struct : host::StatusSink {
        void changeStatus(host::LinkStatus) override {}
    } sink;
    m_supervisor.setTiming({std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    std::thread([&] {
        if (m_lab->enterClient())
            host::startupCheck(sink, m_supervisor);
    }).join();
    EXPECT_EQ(m_lab->clientNetwork(), m_before);
}

// Without the rights to make an adapter, or when told not to, it changes nothing, says so and is ready: proxy only.
TEST(TunProxyOnly, SaysSoAndIsReadyWithoutRightsOrWhenTurnedOff)
{
    const char *build = std::getenv("LARKVALE_BUILD_DIR");
    ASSERT_TRUE(build);
    const std::string program = (fs::path(build) / "lark-tun").string();
    const std::vector<std::string> options{"--netif-ipaddr",      "192.0.2.4",      "--netif-netmask",
                                           "255.255.255.0",       "--loglevel",     "notice",
                                           "--socks-server-addr", "127.0.0.1:1080", "--socks-udp-server-addr",
                                           "127.0.0.1:1080",      "--tundev",       "WINTUN",
                                           "--mtu",               "1500"};
    // A user namespace of its own holds no rights over this machine's network; as another user there are none
    // anyway. (`timeout` ends the program, which would otherwise wait for ever.)
    std::vector<std::vector<std::string>> runs{{"env", "LARKVALE_TUN_PROXY_ONLY=1", program}};
    if (::geteuid() == 0)
        runs.push_back({"unshare", "--user", program});
    else
        runs.push_back({program});
    const std::string rulesBefore = tun::runTool("ip", {"rule"}).output;
    for (auto args : runs) {
        args.insert(args.begin(), "1");
        args.insert(args.end(), options.begin(), options.end());
        const auto run = tun::runTool("timeout", args);
        EXPECT_NE(run.output.find("NOTICE(tun2socks): proxy only: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("NOTICE(tun2socks): entering event loop\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.status, 124) << "it should have stayed up until ended: " << run.output;
    }
    EXPECT_EQ(tun::runTool("ip", {"rule"}).output, rulesBefore);
}

} // namespace
} // namespace larkvale::test
