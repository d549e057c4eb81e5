// Latency probes against real loopback endpoints, and the arithmetic and cache rules around them.

#include "app/api/vpn/speed_test.h"
#include "app/utils/convert_utils.h"
#include "tests/common/coro_test.h"
#include "tools/local-service/probes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <deque>
#include <limits>

using namespace larkvale;
using larkvale::api::NodeLink;
using larkvale::localservice::ProbeBehaviour;
using larkvale::localservice::TlsProbe;
using larkvale::localservice::UdpEchoProbe;
using larkvale::test::runTask;

namespace {

// A clock that moves on by `stepMs` each time it is read: a measurement between two readings is exact, however
// slow the machine.
SpeedTest::Clock steppingClock(qint64 stepMs)
{
    auto now = std::make_shared<qint64>(1'700'000'000'000);
    return [now, stepMs] { return *now += stepMs; };
}

NodeLink probeNode(const QString &host, int port, int protoType)
{
    NodeLink n;
    n.node_id = 1;
    n.hostname = host;
    n.speed_port = QString::number(port);
    n.proto_type = protoType;
    return n;
}

// Raw measurements come from a script, so the rules around them are checked exactly.
class ScriptedSpeedTest : public SpeedTest {
public:
    explicit ScriptedSpeedTest(Clock clock) : SpeedTest(std::move(clock)) {}
    std::deque<int> script;
    int udpCalls = 0;
    int httpsCalls = 0;

    QCoro::Task<int> _pingUdp(QString, int) override
    {
        ++udpCalls;
        co_return next();
    }
    QCoro::Task<int> _pingHttps(QString, int) override
    {
        ++httpsCalls;
        co_return next();
    }

private:
    int next()
    {
        const int v = script.front();
        script.pop_front();
        return v;
    }
};

} // namespace

TEST(SpeedTestArithmetic, AThirdOfZeroToOneThousandMs)
{
    const std::vector<std::pair<qint64, std::optional<int>>> cases{{0, 0},
                                                                   {2, 0},
                                                                   {3, 1},
                                                                   {240, 80},
                                                                   {302, 100},
                                                                   {303, 101},
                                                                   {450, 150},
                                                                   {1000, 333},
                                                                   {1001, std::nullopt},
                                                                   {-1, std::nullopt},
                                                                   {5000, std::nullopt}};
    for (const auto &[measured, shown] : cases)
        EXPECT_EQ(SpeedTest::displayedLatency(measured), shown) << measured;
}

TEST(SpeedTestPing, AttemptsCachingAndProtocolChoice)
{
    qint64 now = 1'700'000'000'000;
    ScriptedSpeedTest speed([&now] { return now; });

    // 1001 ms is a failed attempt; the second attempt's 1000 ms gives 333, too slow to keep.
    speed.script = {1001, 1000};
    EXPECT_EQ(runTask(speed.ping(probeNode("10.0.0.1", 9000, 1))), 333);
    EXPECT_EQ(speed.udpCalls, 2);
    EXPECT_FALSE(speed.cached("10.0.0.1:9000"));

    // Two failures: -1, and nothing stored.
    speed.script = {-1, 1500};
    EXPECT_EQ(runTask(speed.ping(probeNode("10.0.0.2", 9000, 0))), -1);
    EXPECT_FALSE(speed.cached("10.0.0.2:9000"));

    // proto_type 2 goes over TLS; a good result is kept for ten minutes.
    speed.script = {240};
    const NodeLink tls = probeNode("vpn.example", 443, 2);
    EXPECT_EQ(runTask(speed.ping(tls)), 80);
    EXPECT_EQ(speed.httpsCalls, 1);
    ASSERT_TRUE(speed.cached("vpn.example:443"));
    EXPECT_EQ(speed.cached("vpn.example:443")->second, now);

    now += SpeedTest::cacheLifeMs - 1;
    EXPECT_EQ(runTask(speed.ping(tls)), 80);
    EXPECT_EQ(speed.httpsCalls, 1);

    now += 1;
    speed.script = {450};
    EXPECT_EQ(runTask(speed.ping(tls)), 150);
    EXPECT_EQ(speed.httpsCalls, 2);
    // A newer slow result does not replace the stored good one, and the good one is now stale.
    EXPECT_EQ(speed.cached("vpn.example:443")->first, 80);
    speed.script = {90};
    EXPECT_EQ(runTask(speed.ping(tls)), 30);
    EXPECT_EQ(speed.httpsCalls, 3);
}

TEST(SpeedTestPing, UnprobeableNodesFailInsteadOfTimingOut)
{
    SpeedTest speed;
    NodeLink named = probeNode("localhost", 9, 1);
    EXPECT_THROW(runTask(speed.ping(named)), std::invalid_argument);
    NodeLink badPort = probeNode("127.0.0.1", 9, 1);
    for (const char *port : {"44x", "", "+443", "70000"}) {
        badPort.speed_port = QString::fromLatin1(port);
        EXPECT_THROW(runTask(speed.ping(badPort)), std::invalid_argument) << port;
    }
    NodeLink noHost = probeNode("127.0.0.1", 9, 1);
    noHost.hostname.reset();
    EXPECT_THROW(runTask(speed.ping(noHost)), std::invalid_argument);
}

TEST(SpeedTestUdp, EchoTimedByTheTimestampItCarries)
{
    UdpEchoProbe probe({0, false});
    // Read at the start of the pass, when the datagram leaves and when its echo is back: 240 ms apart.
    SpeedTest speed(steppingClock(240));
    const NodeLink node = probeNode("127.0.0.1", probe.port(), 1);
    const int shown = runTask(speed.ping(node));
    EXPECT_EQ(shown, 80);
    EXPECT_EQ(probe.received(), 1);
    // Served from the cache: no second datagram.
    EXPECT_EQ(runTask(speed.ping(node)), shown);
    EXPECT_EQ(probe.received(), 1);
}

TEST(SpeedTestUdp, EchoesFromAnyoneButTheNodeOrNotOurPacketCountAsNoEcho)
{
    enum class Answer { FromAnotherPort, HostileTimestamp, Truncated };
    struct Case {
        const char *name;
        Answer answer;
    };
    const Case cases[] = {{"our packet, sent back from another port", Answer::FromAnotherPort},
                          {"a timestamp that overflows the subtraction", Answer::HostileTimestamp},
                          {"our packet cut short", Answer::Truncated}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QUdpSocket node;
        QUdpSocket other;
        ASSERT_TRUE(node.bind(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(other.bind(QHostAddress::LocalHost, 0));
        int probes = 0;
        QObject::connect(&node, &QUdpSocket::readyRead, &node, [&] {
            while (node.hasPendingDatagrams()) {
                const QNetworkDatagram probe = node.receiveDatagram();
                ++probes;
                switch (c.answer) {
                case Answer::FromAnotherPort:
                    other.writeDatagram(probe.data(), probe.senderAddress(), quint16(probe.senderPort()));
                    break;
                case Answer::HostileTimestamp:
                    node.writeDatagram(QByteArray::number(std::numeric_limits<qint64>::min()), probe.senderAddress(),
                                       quint16(probe.senderPort()));
                    break;
                case Answer::Truncated:
                    node.writeDatagram(probe.data().left(probe.data().size() - 1), probe.senderAddress(),
                                       quint16(probe.senderPort()));
                    break;
                }
            }
        });
        SpeedTest speed({}, {.udpListenMs = 300});
        EXPECT_EQ(runTask(speed.ping(probeNode("127.0.0.1", node.localPort(), 1))), -1);
        EXPECT_EQ(probes, 2);
    }
}

TEST(SpeedTestUdp, SilentNodeTimesOutAfterTwoAttempts)
{
    UdpEchoProbe probe({0, true});
    SpeedTest speed({}, {.udpListenMs = 300});
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(runTask(speed.ping(probeNode("127.0.0.1", probe.port(), 1))), -1);
    EXPECT_EQ(probe.received(), 2);
    // Each attempt listens its full limit (a slow machine only makes this longer).
    EXPECT_GE(t.elapsed(), 540);
    // The product listens 1.5 s per attempt, connects and shakes hands within 2 s each.
    const SpeedTest::Limits product = SpeedTest().limits();
    EXPECT_EQ(product.udpListenMs, 1500);
    EXPECT_EQ(product.tcpConnectMs, 2000);
    EXPECT_EQ(product.tlsHandshakeMs, 2000);
}

TEST(SpeedTestUdp, AProbeOutlivingItsSpeedTestEndsQuietly)
{
    // The list closes (or the client quits) while a probe still waits for its echo.
    UdpEchoProbe probe({0, true});
    auto speed = std::make_unique<SpeedTest>(SpeedTest::Clock{}, SpeedTest::Limits{.udpListenMs = 100});
    auto task = std::make_unique<QCoro::Task<int>>(speed->ping(probeNode("127.0.0.1", probe.port(), 1)));
    ASSERT_TRUE(larkvale::test::spinUntil([&] { return probe.received() == 1; }));
    speed.reset();
    EXPECT_EQ(runTask(std::move(*task)), -1);
}

TEST(SpeedTestTls, SelfSignedEndpointIsMeasured)
{
    TlsProbe probe({0, false});
    // Read before the connection and after the handshake, 300 ms apart: half of that is the time shown.
    SpeedTest speed(steppingClock(300));
    const int raw = runTask(speed._pingHttps(QStringLiteral("127.0.0.1"), probe.port()));
    EXPECT_EQ(raw, 150);
    EXPECT_EQ(probe.accepted(), 1);
    // Through ping: a third of that, and kept.
    const NodeLink node = probeNode("127.0.0.1", probe.port(), 2);
    EXPECT_EQ(runTask(speed.ping(node)), 50);
    EXPECT_EQ(probe.accepted(), 2);
    ASSERT_TRUE(speed.cached(QStringLiteral("127.0.0.1:%1").arg(probe.port())));
}

TEST(SpeedTestTls, MuteOrAbsentEndpointDoesNotStall)
{
    TlsProbe mute({0, true});
    // A connect limit far beyond the wait of runTask: a refusal that waited it out fails the task there.
    SpeedTest speed({}, {.tcpConnectMs = 600000, .tlsHandshakeMs = 400});
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(runTask(speed.ping(probeNode("127.0.0.1", mute.port(), 2))), -1);
    EXPECT_EQ(mute.accepted(), 2);
    EXPECT_GE(t.elapsed(), 700); // two handshake limits (timers may fire a little early)

    // Nothing listening: refused at once.
    quint16 closedPort = 0;
    {
        TlsProbe gone;
        closedPort = gone.port();
    }
    EXPECT_EQ(runTask(speed._pingHttps(QStringLiteral("127.0.0.1"), closedPort)), -1);
}

TEST(ConvertUtilsFormatBytes, UnitStepsAtPowersOf1024)
{
    const std::vector<std::pair<qint64, const char *>> cases{{0, "0 B"},
                                                             {1023, "1023.0 B"},
                                                             {1024, "1.0 KB"},
                                                             {1536, "1.5 KB"},
                                                             {1048575, "1024.0 KB"},
                                                             {1048576, "1.0 MB"},
                                                             {-5, "0 B"},
                                                             {std::numeric_limits<qint64>::min(), "0 B"},
                                                             {std::numeric_limits<qint64>::max(), "8.0 EB"}};
    for (const auto &[n, text] : cases)
        EXPECT_EQ(ConvertUtils().formatBytes(n), QString::fromLatin1(text)) << n;
}
