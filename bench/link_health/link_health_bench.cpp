// P9 of the honest status, in one run:
//  - a click on connect until traffic is proven to pass, against starting ss-local by hand with the same parameters
//    until the first byte of a page comes back through it;
//  - a node server's return until "connected" again, with the product's own pauses between attempts;
//  - the CPU time the passive watch costs at 10 statistics reports a second.
// build/bench/link_health_bench [runs]
#include "app/api/http/node_helper.h"
#include "app/api/vpn/link_check.h"
#include "platform/os/network_watch.h"
#include "tests/app/ui/controller/link/host_link_fixture.h"

#include <QNetworkProxy>
#include <QProcess>
#include <QTcpServer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

// The macro LARKVALE_BUILD_DIR is pasted onto its name as an adjacent string literal, so it must
// expand to a quoted path. The closing nullptr marks the end for a reader that gets no count, and
// extern gives the const array external linkage so that another translation unit can refer to it.
extern const char *const larkvale_test_env[] = {"QT_QPA_PLATFORM=offscreen", "LARKVALE_BUILD_DIR=" LARKVALE_BUILD_DIR,
                                                "LARKVALE_TUN_PROXY_ONLY=1", nullptr};

namespace larkvale {
namespace {

using namespace std::chrono_literals;
using test::spinUntil;

// The count comes from the environment. An unset, non-numeric, zero or negative
// LARKVALE_BENCH_RUNS gives 5.
int runs()
{
    const int n = qEnvironmentVariableIntValue("LARKVALE_BENCH_RUNS");
    return n > 0 ? n : 5;
}

// Sorts its own copy, so the caller's samples keep their order. An even count gives the upper of
// the two middle values: {1, 2, 3, 4} gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// User plus system time over all threads of this process. A single reading means little; callers
// subtract two.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Port 0 lets the system choose. The listener closes on return, which leaves the number free for
// ss-local to bind.
quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class LinkHealthBench : public test::HostLinkFixture {
protected:
    // Builds a controller with a real link check against the local page server and leaves it
    // closed, in global mode, with node 1 selected, ready for touchVpn.
    LinkCtrl &makeCheckedCtrl(bool productPauses)
    {
        // The pages must be up first, because the check's target is built from the port they got.
        m_pagesPort = quint16(m_pages.start());
        m_check =
            std::make_shared<LinkCheck>(LinkCheck::Target{QStringLiteral("127.0.0.1"), m_pagesPort}, quint16(1080));
        LinkCtrl &ctrl = makeCtrl([&](LinkCtrl::Options &o) {
            o.linkCheck = m_check;
            o.networkWatch = m_network;
            // Either 50 ms before each reconnect attempt, or the pauses the options already hold
            // when productPauses is true.
            if (!productPauses)
                o.reconnectDelay = [](int) { return 50ms; };
        });
        // EXPECT rather than ASSERT: the ASSERT macros return without a value, which a function
        // returning a reference cannot do.
        EXPECT_TRUE(spinUntil([&] { return m_console.count("c++ layer changeStatus:closed") > 0; }, 2000));
        m_app->saveLinkMode(1, QStringLiteral("global"));
        ctrl.currentNode = demoNode(1);
        return ctrl;
    }
    bool disconnect(LinkCtrl &ctrl)
    {
        ctrl.touchVpn();
        return spinUntil([&] { return ctrl.linkStatus() == LinkStatus::Closed && !test::standinsRunning(); }, 10000);
    }

    localservice::PlainPages m_pages;
    // 0 until makeCheckedCtrl starts the pages.
    quint16 m_pagesPort = 0;
    std::shared_ptr<LinkCheck> m_check;
    // Shared with the controller, so the test can emit changed() on the very object the controller
    // was given.
    std::shared_ptr<os::NetworkWatch> m_network = std::make_shared<os::NetworkWatch>(-1);
};

// Both sides are timed from their start until data has come back, and both medians are taken over
// runs() samples.
TEST_F(LinkHealthBench, ConnectUntilTrafficPassesAgainstABareShadowsocksClient)
{
    LinkCtrl &ctrl = makeCheckedCtrl(false);
    // Once, uncounted: the node's server starts on the first request for its parameters.
    ctrl.touchVpn();
    ASSERT_TRUE(spinUntil([&] { return ctrl.health() == LinkHealth::Passing; }, 20000));
    ASSERT_TRUE(disconnect(ctrl));

    std::vector<double> product;
    for (int i = 0; i < runs(); ++i) {
        // Covers the click up to the proven passage; the disconnect below falls after the sample
        // is taken.
        QElapsedTimer t;
        t.start();
        ctrl.touchVpn();
        ASSERT_TRUE(spinUntil([&] { return ctrl.health() == LinkHealth::Passing; }, 20000));
        product.push_back(double(t.nsecsElapsed()) / 1e6);
        ASSERT_TRUE(disconnect(ctrl));
    }

    // The same node by hand: its parameters from the service, ss-local from a file, a page through its SOCKS port.
    const api::VpnConfig p = test::runTask(api::NodeHelper().requestVpnConfig(demoNode(1)));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ss.json"));
    std::vector<double> bare;
    // A fresh port and a rewritten config for each run, so no run depends on the previous listener
    // having released its port.
    for (int i = 0; i < runs(); ++i) {
        const quint16 port = freePort();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(nlohmann::json{{"server", p.hostname->toStdString()},
                                                         {"server_port", *p.port},
                                                         {"local_address", "127.0.0.1"},
                                                         {"local_port", port},
                                                         {"password", p.password->toStdString()},
                                                         {"method", p.method->toStdString()}}
                                              .dump()));
        // Flushes the config to disk before ss-local reads it.
        f.close();
        QElapsedTimer t;
        t.start();
        // Created and started inside the timed span, so process start-up counts, as it does on the
        // product's side.
        QProcess ss;
        ss.start(QStringLiteral("ss-local"), {QStringLiteral("-c"), file});
        QByteArray first;
        // Until ss-local listens, an attempt simply fails and is repeated with a new socket. The
        // waits inside one attempt come to at most 3 s, the whole loop is given 10 s.
        ASSERT_TRUE(spinUntil(
            [&] {
                QTcpSocket s;
                s.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), port));
                s.connectToHost(QStringLiteral("127.0.0.1"), m_pagesPort);
                if (!s.waitForConnected(1000))
                    return false;
                s.write("HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
                if (!s.waitForReadyRead(2000))
                    return false;
                // One byte proves the path through proxy and server; the rest of the answer is
                // dropped with the socket.
                first = s.read(1);
                return !first.isEmpty();
            },
            10000));
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
        // Reaped before the next run starts another ss-local.
        ss.kill();
        ss.waitForFinished();
    }
    // A product median of 130 ms against 100 ms bare gives a ratio of 1.30, just within the goal.
    // The figure is printed, not asserted.
    std::printf("P9 connect until traffic passes: product %.1f ms, bare ss-local %.1f ms (medians of %d), ratio %.2f"
                " (goal <= 1.3)\n",
                median(product), median(bare), runs(), median(product) / median(bare));
}

// Takes the node's server away, lets the controller reach a given attempt, then brings the server
// back and times the recovery. Each round ends in Passing, which is the state the next one starts
// from.
TEST_F(LinkHealthBench, ServerReturnUntilConnectedWithTheProductsPauses)
{
    LinkCtrl &ctrl = makeCheckedCtrl(true);
    ctrl.touchVpn();
    ASSERT_TRUE(spinUntil([&] { return ctrl.health() == LinkHealth::Passing; }, 20000));
    for (const int returnAt : {2, 3}) {
        ASSERT_TRUE(nodeServer(1, false));
        // Tells the controller of a network change by hand, as nothing in the real network has
        // changed.
        emit m_network->changed();
        // Back while the pause before attempt `returnAt` runs: the worst wait of that attempt.
        ASSERT_TRUE(spinUntil([&] { return ctrl.reconnectAttempt() == returnAt; }, 60000));
        // Started before the server is, so the server's own start-up is part of the printed wait.
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(nodeServer(1, true));
        ASSERT_TRUE(spinUntil([&] { return ctrl.health() == LinkHealth::Passing; }, 90000));
        // The cast cuts the pause to whole seconds, so 2500 ms would print as 2.
        std::printf("P9 server back while attempt %d waits (%lld s): connected again after %.1f s (goal <= 20 s)\n",
                    returnAt,
                    qlonglong(std::chrono::duration_cast<std::chrono::seconds>(LinkCtrl::backoff(returnAt)).count()),
                    double(t.elapsed()) / 1000);
    }
    ASSERT_TRUE(disconnect(ctrl));
}

TEST(LinkWatchCost, TenReportsASecond)
{
    // Returns CPU seconds per wall second, a fraction of one core: 0.02 s of CPU over 10 s is
    // 0.002, or 0.2 %. The unwatched run has the same timer and counters, so the difference
    // between the two is the watch itself.
    const auto feed = [](bool watched) {
        LinkWatch watch({}, [](const char *) {});
        if (watched)
            watch.start();
        // Running totals that grow with each report, rather than amounts per report.
        Statdata d;
        QTimer reports;
        QObject::connect(&reports, &QTimer::timeout, [&] {
            d.tSentData += 700;
            d.tRecvData += 9000;
            if (watched)
                watch.onStatistics(d);
        });
        reports.start(100);
        const double cpu = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // Ten seconds of event loop at one report per 100 ms, about 100 reports.
        spinUntil([&] { return wall.elapsed() >= 10000; }, 11000, 50);
        return (cpuSeconds() - cpu) / (double(wall.elapsed()) / 1000);
    };
    const double without = feed(false);
    const double with = feed(true);
    // Noise can make the watched run the cheaper one; the cost is then shown as 0 instead of a
    // negative figure.
    std::printf(
        "P9 passive watch at 10 reports/s: %.3f %% of a core (%.3f %% with it, %.3f %% without; goal <= 0.5 %%)\n",
        std::max(0.0, with - without) * 100, with * 100, without * 100);
}

} // namespace
} // namespace larkvale
