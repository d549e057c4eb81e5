// The honest status on real programs: a tunnel counts as connected only once a page came back through it, and it
// heals itself after a server loss, a crashed proxy, a wake from sleep or a network change, until the user stops it.
#include "app/api/vpn/link_check.h"
#include "platform/os/network_watch.h"
#include "platform/os/resume_watch.h"
#include "tests/app/ui/controller/link/host_link_fixture.h"

#include <csignal>
#include <vector>

namespace larkvale {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;

std::string shownName(LinkStatus shown, LinkHealth health)
{
    return linkStatusName(shown).toStdString() + "/" + LinkCtrl::healthName(health);
}

class LinkHealTest : public test::HostLinkFixture {
protected:
    void TearDown() override
    {
        qunsetenv("LARK_PROXY_CRASH_AFTER_MS");
        HostLinkFixture::TearDown();
    }

    // Node 1 in mode Global (so even a loopback page goes through its server), checked against the page server;
    // short watch times, and the pause of each reconnect recorded instead of waited out.
    LinkCtrl &makeHealingCtrl()
    {
        m_pagesPort = quint16(m_pages.start());
        m_check =
            std::make_shared<LinkCheck>(LinkCheck::Target{QStringLiteral("127.0.0.1"), m_pagesPort}, quint16(1080), 2s);
        LinkCtrl &ctrl = makeCtrl([this](LinkCtrl::Options &o) {
            o.linkCheck = m_check;
            o.resumeWatch = m_resume;
            o.networkWatch = m_network;
            // The proxy reports once a second.
            o.watchTimes = {1500ms, 1000ms, 1500ms};
            o.reconnectDelay = [this](int attempt) {
                m_attempts.push_back(attempt);
                return 50ms;
            };
        });
        EXPECT_TRUE(spinUntil([&] { return m_console.count("c++ layer changeStatus:closed") > 0; }, 2000));
        m_app->saveLinkMode(1, QStringLiteral("global"));
        ctrl.currentNode = demoNode(1);
        // What the connect button shows, with what is known beyond it, at every change of either.
        const auto record = [this, &ctrl] { m_shown.push_back(shownName(ctrl.shownStatus(), ctrl.health())); };
        ctrl.linkStatus.watch(&m_observer, [record](const LinkStatus &) { record(); });
        ctrl.health.watch(&m_observer, [record](const LinkHealth &) { record(); });
        return ctrl;
    }

    bool connectAndPass(LinkCtrl &ctrl)
    {
        ctrl.touchVpn();
        return spinUntil([&] { return ctrl.health() == LinkHealth::Passing; }, 10000);
    }

    std::string shown() const
    {
        std::string all;
        for (const auto &s : m_shown)
            all += s + ", ";
        return all;
    }

    localservice::PlainPages m_pages;
    quint16 m_pagesPort = 0;
    std::shared_ptr<LinkCheck> m_check;
    // Without a bus or a routing socket: the test tells of a wake or a change itself.
    std::shared_ptr<os::ResumeWatch> m_resume = std::make_shared<os::ResumeWatch>(QString());
    std::shared_ptr<os::NetworkWatch> m_network = std::make_shared<os::NetworkWatch>(-1);
    std::vector<int> m_attempts;
    std::vector<std::string> m_shown;
    QObject m_observer;
};

TEST(LinkBackoff, PausesDoubleFromTwoSecondsUpToAMinute)
{
    std::vector<long> seconds;
    for (int attempt = 1; attempt <= 8; ++attempt)
        seconds.push_back(long(std::chrono::duration_cast<std::chrono::seconds>(LinkCtrl::backoff(attempt)).count()));
    EXPECT_EQ(seconds, (std::vector<long>{2, 4, 8, 16, 32, 60, 60, 60}));
}

TEST_F(LinkHealTest, ConnectedOnlyOnceAPageCameBackThroughTheNode)
{
    LinkCtrl &ctrl = makeHealingCtrl();
    ASSERT_TRUE(connectAndPass(ctrl)) << shown();
    // Until the check passed the button said "connecting", though the host had said "opened" before.
    const auto connected = std::find(m_shown.begin(), m_shown.end(), "opened/passing");
    ASSERT_NE(connected, m_shown.end()) << shown();
    EXPECT_NE(std::find(m_shown.begin(), connected, "opening/checking"), connected) << shown();
    for (auto it = m_shown.begin(); it != connected; ++it)
        EXPECT_NE(it->rfind("opened/", 0), 0u) << shown();
    EXPECT_EQ(m_check->runs(), 1);
    ASSERT_FALSE(m_pages.peers().empty());
    EXPECT_EQ(m_pages.peers().back(), "127.0.0.2") << "the check went around the node's server";
    EXPECT_TRUE(ctrl.watching());

    // A wake from sleep and a network change each check at once; the adapter stayed, so nothing reopens.
    const auto proxy = test::runningIds("lark-proxy");
    emit m_resume->resumed();
    ASSERT_TRUE(spinUntil([&] { return m_check->runs() == 2 && ctrl.health() == LinkHealth::Passing; }, 5000));
    emit m_network->changed();
    ASSERT_TRUE(spinUntil([&] { return m_check->runs() == 3 && ctrl.health() == LinkHealth::Passing; }, 5000));
    EXPECT_EQ(test::runningIds("lark-proxy"), proxy);
    EXPECT_TRUE(m_attempts.empty());
    // Each event probed the adapter first, and a slow probe may start one more check after the count above: let
    // the checks settle before the fixture goes, or a probe still in flight outlives the test.
    for (int seen = -1; seen != m_check->runs();) {
        seen = m_check->runs();
        test::spinFor(300);
    }
}

TEST_F(LinkHealTest, AServerLossIsToldThenHealedWithoutAClickOnceTheServerIsBack)
{
    LinkCtrl &ctrl = makeHealingCtrl();
    ASSERT_TRUE(connectAndPass(ctrl)) << shown();
    const auto firstProxy = test::runningIds("lark-proxy");
    m_shown.clear();

    ASSERT_TRUE(nodeServer(1, false));
    // Nothing flows: the idle watch checks, the check fails, and the page says so before it reconnects.
    ASSERT_TRUE(spinUntil([&] { return m_attempts.size() >= 3; }, 30000)) << shown();
    EXPECT_EQ(m_shown.front(), "opened/no traffic") << shown();
    EXPECT_EQ(m_attempts, (std::vector<int>{1, 2, 3}));
    // Healing never shows a closed tunnel or a connected one, whatever the host says in between.
    for (const auto &s : m_shown)
        EXPECT_TRUE(s == "opened/no traffic" || s == "opened/reconnecting") << shown();
    EXPECT_GE(ctrl.reconnectAttempt(), 3);

    ASSERT_TRUE(nodeServer(1, true));
    ASSERT_TRUE(spinUntil([&] { return ctrl.health() == LinkHealth::Passing; }, 20000)) << shown();
    EXPECT_EQ(ctrl.reconnectAttempt(), 0);
    EXPECT_NE(test::runningIds("lark-proxy"), firstProxy) << "healed by a new open";
    EXPECT_EQ(test::runningIds("lark-proxy").size(), 1u);
    EXPECT_EQ(test::runningIds("ss-local").size(), 1u);
    EXPECT_GE(test::fetchThroughTunnel(m_pagesPort, "/page").size(), 1);

    ctrl.touchVpn();
    ASSERT_TRUE(spinUntil([&] { return ctrl.linkStatus() == LinkStatus::Closed; }, 5000));
    EXPECT_EQ(ctrl.health(), LinkHealth::Idle);
}

TEST_F(LinkHealTest, ADisconnectWhileReconnectingWinsAtOnce)
{
    LinkCtrl &ctrl = makeHealingCtrl();
    ASSERT_TRUE(connectAndPass(ctrl)) << shown();
    ASSERT_TRUE(nodeServer(1, false));
    ASSERT_TRUE(spinUntil([&] { return m_attempts.size() >= 2; }, 30000)) << shown();

    ctrl.touchVpn();
    EXPECT_EQ(ctrl.health(), LinkHealth::Idle);
    EXPECT_NE(ctrl.shownStatus(), LinkStatus::Opened);
    EXPECT_NE(ctrl.shownStatus(), LinkStatus::Opening);
    const std::size_t attempts = m_attempts.size();
    ASSERT_TRUE(spinUntil([&] { return ctrl.linkStatus() == LinkStatus::Closed && !test::standinsRunning(); }, 8000))
        << shown();
    EXPECT_EQ(m_attempts.size(), attempts) << "no attempt after the user said stop";
    EXPECT_EQ(ctrl.health(), LinkHealth::Idle);
    EXPECT_EQ(ctrl.reconnectAttempt(), 0);
}

TEST_F(LinkHealTest, AProxyThatDiesIsStartedAgain)
{
    LinkCtrl &ctrl = makeHealingCtrl();
    ASSERT_TRUE(connectAndPass(ctrl)) << shown();
    const auto proxies = test::runningIds("lark-proxy");
    ASSERT_EQ(proxies.size(), 1u);
    m_shown.clear();

    ::kill(pid_t(proxies.front()), SIGKILL);
    ASSERT_TRUE(spinUntil([&] { return !m_attempts.empty() && ctrl.health() == LinkHealth::Passing; }, 15000))
        << shown();
    EXPECT_EQ(m_attempts, (std::vector<int>{1}));
    // From the kill to the healed tunnel the page said it reconnects, and nothing else.
    ASSERT_GE(m_shown.size(), 2u);
    EXPECT_EQ(m_shown.back(), "opened/passing");
    for (std::size_t i = 0; i + 1 < m_shown.size(); ++i)
        EXPECT_EQ(m_shown[i], "opened/reconnecting") << shown();
    EXPECT_NE(test::runningIds("lark-proxy"), proxies);
    EXPECT_EQ(test::runningIds("ss-local").size(), 1u);
}

TEST_F(LinkHealTest, SigningOutClosesTheTunnelForGood)
{
    LinkCtrl &ctrl = makeHealingCtrl();
    ASSERT_TRUE(connectAndPass(ctrl)) << shown();
    test::runTask(m_app->logout());
    ASSERT_TRUE(spinUntil([&] { return ctrl.linkStatus() == LinkStatus::Closed && !test::standinsRunning(); }, 8000))
        << shown();
    EXPECT_EQ(ctrl.health(), LinkHealth::Idle);
    EXPECT_TRUE(m_attempts.empty()) << "the end was asked for: nothing reconnects";
}

TEST_F(LinkHealTest, AnOpenThatNeverCarriesTrafficIsNeverShownConnected)
{
    LinkCtrl &ctrl = makeHealingCtrl();
    // A proxy that says it listens, carries nothing and soon dies: the host says "opened" all the same.
    qputenv("LARK_PROXY_CRASH_AFTER_MS", "300");
    ctrl.touchVpn();
    ASSERT_TRUE(spinUntil([&] { return m_attempts.size() >= 2; }, 20000)) << shown();
    ASSERT_TRUE(m_console.count("c++ layer changeStatus:opened") > 0);
    for (const auto &s : m_shown)
        EXPECT_TRUE(s.rfind("opened/", 0) != 0 || s == "opened/no traffic" || s == "opened/reconnecting") << shown();
    EXPECT_EQ(std::count(m_shown.begin(), m_shown.end(), "opened/passing"), 0) << shown();
    ctrl.touchVpn();
    ASSERT_TRUE(spinUntil([&] { return ctrl.linkStatus() == LinkStatus::Closed && !test::standinsRunning(); }, 8000));
}

} // namespace
} // namespace larkvale
