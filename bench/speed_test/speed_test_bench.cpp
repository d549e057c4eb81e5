// A measurement pass over local UDP nodes, against the bare loopback round trip measured in the same run.

#include "app/api/vpn/speed_test.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/utils/log_utils.h"
#include "tests/common/coro_test.h"
#include "tools/local-service/probes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace larkvale;
using larkvale::localservice::ProbeBehaviour;
using larkvale::localservice::UdpEchoProbe;

namespace {

// Microseconds per bare round trip, written by BM_LoopbackRoundTrip and subtracted in
// BM_PassOverAnsweringNodes. It stays 0 if the first is filtered out, and the difference is then
// the full cost per node.
double g_roundTripUs = 0;

// One node per probe in the same order, with ids from 1, so the list's last node belongs to
// probes.back().
NodeListCtrl::NodeList udpNodes(const std::vector<std::unique_ptr<UdpEchoProbe>> &probes)
{
    NodeListCtrl::NodeList list;
    qint64 id = 0;
    for (const auto &p : probes) {
        api::NodeLink n;
        n.node_id = ++id;
        n.hostname = QStringLiteral("127.0.0.1");
        n.speed_port = QString::number(p->port());
        n.proto_type = 1;
        list.push_back(n);
    }
    return list;
}

// Takes the list by value so that it lives in the coroutine's own frame, independent of the lambda
// that made the call.
QCoro::Task<NodeListCtrl::NodeList> giveList(NodeListCtrl::NodeList list)
{
    co_return list;
}

// The bare cost: one datagram to an echo probe and back on a blocking socket.
void BM_LoopbackRoundTrip(benchmark::State &state)
{
    UdpEchoProbe probe;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(probe.port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray payload = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    char buf[64];
    for (auto _ : state) {
        ::sendto(fd, payload.constData(), payload.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        benchmark::DoNotOptimize(::recv(fd, buf, sizeof(buf), 0));
    }
    ::close(fd);
    // The same exchange again, timed by hand, to get a number the later benchmark can use: 60,000
    // us over 2000 trips would be 30 us each.
    QElapsedTimer t;
    t.start();
    const int n = 2000;
    const int fd2 = ::socket(AF_INET, SOCK_DGRAM, 0);
    for (int i = 0; i < n; ++i) {
        ::sendto(fd2, payload.constData(), payload.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        ::recv(fd2, buf, sizeof(buf), 0);
    }
    ::close(fd2);
    g_roundTripUs = double(t.nsecsElapsed()) / 1000.0 / n;
    state.counters["round_trip_us"] = g_roundTripUs;
}

// A whole pass over 50 nodes that answer at once; the cache is outrun by moving the clock ten minutes per pass.
void BM_PassOverAnsweringNodes(benchmark::State &state)
{
    const int count = int(state.range(0));
    std::vector<std::unique_ptr<UdpEchoProbe>> probes;
    for (int i = 0; i < count; ++i)
        probes.push_back(std::make_unique<UdpEchoProbe>());
    // The clock lambda holds this by reference, so it is declared before the SpeedTest and
    // outlives it.
    qint64 offset = 0;
    SpeedTest speed([&offset] { return QDateTime::currentMSecsSinceEpoch() + offset; });
    NodeListCtrl ctrl(&speed, [list = udpNodes(probes)] { return giveList(list); });
    test::runTask(ctrl.queryNodeList());
    // Lets the pass that queryNodeList started reach the last probe, then settle, so it does not
    // overlap the first timed one.
    test::spinUntil([&] { return probes.back()->received() > 0; }, 30000);
    test::spinFor(50);

    QElapsedTimer total;
    qint64 passes = 0;
    qint64 nanos = 0;
    for (auto _ : state) {
        offset += SpeedTest::cacheLifeMs;
        total.start();
        test::runTask(ctrl._testSpeed());
        nanos += total.nsecsElapsed();
        ++passes;
    }
    // 10 passes over 50 nodes in 25 ms altogether give 25,000 us / 500 = 50 us per node.
    const double perNodeUs = double(nanos) / 1000.0 / double(passes * count);
    state.counters["per_node_us"] = perNodeUs;
    state.counters["above_round_trip_us"] = perNodeUs - g_roundTripUs;
    int timedOut = 0;
    // A negative latency marks a node without an answer. A count above 0 means that timeouts are
    // mixed into the times above.
    const auto measured = ctrl.nodeList();
    for (const auto &n : *measured)
        timedOut += n.latency < 0 ? 1 : 0;
    state.counters["timed_out"] = timedOut;
}

// Silent nodes: each costs two attempts of 1.5 s, no more.
void BM_PassOverSilentNodes(benchmark::State &state)
{
    std::vector<std::unique_ptr<UdpEchoProbe>> probes;
    // This behaviour makes the probe receive without answering.
    for (int i = 0; i < 5; ++i)
        probes.push_back(std::make_unique<UdpEchoProbe>(ProbeBehaviour{0, true}));
    SpeedTest speed;
    NodeListCtrl ctrl(&speed, [list = udpNodes(probes)] { return giveList(list); });
    double seconds = 0;
    for (auto _ : state) {
        // Keeps fetching the list out of the benchmark's own time; the wait for the results is
        // what counts.
        state.PauseTiming();
        test::runTask(ctrl.queryNodeList(true, true));
        state.ResumeTiming();
        // queryNodeList started a pass; wait for every node's two attempts.
        QElapsedTimer t;
        t.start();
        // The last node's -1 is taken as the end of the pass. The 20 s limit leaves room above the
        // 15 s bound.
        test::spinUntil([&] { return ctrl.nodeList() && ctrl.nodeList()->back().latency == -1; }, 20000);
        seconds = double(t.nsecsElapsed()) / 1e9;
    }
    state.counters["pass_s"] = seconds;
    // Five nodes, two attempts, 1.5 s each: 15 s, printed beside the measured pass for comparison.
    state.counters["bound_s"] = 5 * 2 * 1.5;
}

} // namespace

// Registered first because benchmarks run in this order by default and the next one needs its
// round-trip figure.
BENCHMARK(BM_LoopbackRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassOverAnsweringNodes)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// A single iteration, as one pass may take about 15 s.
BENCHMARK(BM_PassOverSilentNodes)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    // The coroutines and waits above run on Qt's event loop, which needs the application object
    // first.
    QCoreApplication app(argc, argv);
    // One info line per probe would swamp the figures.
    logger().setOutput([](const QString &) {});
    // Removes the benchmark library's own flags from argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
