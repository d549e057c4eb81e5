// The node list's load states and its measurement passes, against scripted lists and real loopback probes.

#include "app/api/vpn/speed_test.h"
#include "app/ui/controller/node_list_ctrl.h"
#include "app/ui/format/note_convert.h"
#include "app/utils/log_utils.h"
#include "platform/ui/translator.h"
#include "tests/app/ui/controller/node_list/scripted_node_source.h"
#include "tests/common/coro_test.h"
#include "tools/local-service/probes.h"

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <deque>
#include <variant>

using namespace larkvale;
using larkvale::api::NodeLink;
using larkvale::localservice::ProbeBehaviour;
using larkvale::localservice::UdpEchoProbe;
using larkvale::state::LoadStatus;
using larkvale::test::runTask;
using larkvale::test::ScriptedSource;
using larkvale::test::spinUntil;
using NodeList = NodeListCtrl::NodeList;

namespace {

// Every node gets proto_type 1, the kind whose measurement goes through _pingUdp, the one method
// that both speed tests below override. The port travels as text, as speed_port is a string.
NodeLink node(qint64 id, const QString &host, int port)
{
    NodeLink n;
    n.node_id = id;
    n.hostname = host;
    n.speed_port = QString::number(port);
    n.proto_type = 1;
    return n;
}

// Real echoes over loopback decide whether a node answered; what they measure is scripted by port, so the
// rules around the numbers hold however slow the machine is.
class ScriptedLatencySpeedTest : public SpeedTest {
public:
    using SpeedTest::SpeedTest;
    // Keyed by the probe's port, so two nodes on the same loopback address can be given different
    // figures.
    QHash<int, int> rawMs;
    QCoro::Task<int> _pingUdp(QString address, int port) override
    {
        // The real probe runs first, so the echo servers' received() counts stay true and a node
        // that does not answer still fails.
        const int measured = co_await SpeedTest::_pingUdp(address, port);
        // A failure stays -1 whatever the table says; a port that is not in the table gives 0, the
        // default of QHash::value.
        co_return measured < 0 ? -1 : rawMs.value(port);
    }
};

// Measures 30 ms × the address's last number, at once.
class InstantSpeedTest : public SpeedTest {
public:
    // Counts the calls, so a test can wait until a pass has got to its last node.
    int pings = 0;
    QCoro::Task<int> _pingUdp(QString address, int) override
    {
        ++pings;
        co_return address.section(QLatin1Char('.'), 3).toInt() * 30;
    }
};

// Every notification of the list, as (status, latencies, the row it names or -1 for the whole list).
struct Recorder {
    // One notification with the latencies copied out at that moment, so a later change to the list
    // does not alter what was recorded. No latencies means that the state held no list at all,
    // which differs from a list without rows.
    struct Seen {
        LoadStatus status;
        std::optional<std::vector<int>> latencies;
        int row;
    };
    std::vector<Seen> seen;
    QObject context;

    // The handlers keep references to this object and to the controller. Tests create it before
    // the query they look at, since a notification sent earlier is not recorded.
    explicit Recorder(NodeListCtrl &ctrl)
    {
        ctrl.state.watch(&context, [this, &ctrl](const auto &) { record(ctrl, -1); });
        ctrl.rowChanged.watch(&context, [this, &ctrl](int row) { record(ctrl, row); });
    }
    // Both handlers end here, so whole-list and single-row notifications stand in one sequence in
    // the order they came.
    void record(const NodeListCtrl &ctrl, int row)
    {
        std::optional<std::vector<int>> lat;
        if (const auto list = ctrl.nodeList()) {
            lat.emplace();
            for (const auto &n : *list)
                lat->push_back(n.latency);
        }
        seen.push_back({ctrl.state().status(), lat, row});
    }
    std::vector<int> rows() const
    {
        std::vector<int> out;
        for (const auto &s : seen)
            out.push_back(s.row);
        return out;
    }
    std::vector<LoadStatus> statuses() const
    {
        std::vector<LoadStatus> out;
        for (const auto &s : seen)
            out.push_back(s.status);
        return out;
    }
};

// The addresses end in 1 and 2, so InstantSpeedTest measures 30 and 60 ms and the list shows 10
// and 20. It ignores the port, and nothing is sent to these hosts.
const NodeList twoNodes{node(1, "10.0.0.1", 7), node(2, "10.0.0.2", 7)};

} // namespace

// Follows one load and the pass it starts, notification by notification, then a second query on
// the loaded list.
TEST(NodeListCtrlLoad, FirstLoadThenPassRedrawsAfterEachNode)
{
    ScriptedSource source;
    source.answers = {twoNodes};
    InstantSpeedTest speed;
    NodeListCtrl ctrl(&speed, [&source] { return source.next(); });
    Recorder rec(ctrl);

    runTask(ctrl.queryNodeList());
    // The task ends with the load while the pass goes on by itself, hence the wait. Six
    // notifications are Loading, the loaded list, two for the start of the pass and one for each
    // of the two nodes.
    ASSERT_TRUE(spinUntil([&] { return speed.pings == 2 && rec.seen.size() == 6; }));
    using S = LoadStatus;
    EXPECT_EQ(rec.statuses(), (std::vector<S>{S::Loading, S::Success, S::Success, S::Success, S::Success, S::Success}));
    EXPECT_FALSE(rec.seen[0].latencies);
    // Loaded, pass announced, slow ones reset, then one row redrawn per node with that node's result: the whole
    // list is never published again for a latency.
    EXPECT_EQ(rec.rows(), (std::vector<int>{-1, -1, -1, -1, 0, 1}));
    EXPECT_EQ(rec.seen[3].latencies, (std::vector<int>{0, 0}));
    // Node 1 measured 30 ms and shows 10 while node 2 still stands at 0: each result is visible
    // before the next node's.
    EXPECT_EQ(rec.seen[4].latencies, (std::vector<int>{10, 0}));
    EXPECT_EQ(rec.seen[5].latencies, (std::vector<int>{10, 20}));

    // A loaded list is not requested again; a new pass runs over it.
    rec.seen.clear();
    runTask(ctrl.queryNodeList());
    // Four this time, as nothing is loaded: two for the start of the pass and one row per node.
    // The script holds no second answer, so a second request would have nothing to take.
    ASSERT_TRUE(spinUntil([&] { return rec.seen.size() == 4; }));
    EXPECT_EQ(source.requests, 1);
    EXPECT_EQ(rec.seen.back().latencies, (std::vector<int>{10, 20}));
}

// Each case sets up the state before a reload, the scripted answer, and what the state must be
// afterwards.
TEST(NodeListCtrlLoad, ReloadEmptyAndFailure)
{
    using S = LoadStatus;
    struct Case {
        const char *name;
        std::optional<NodeList> before; // loaded first, when present
        // Passed on to queryNodeList: true publishes Loading and drops the old list, false keeps
        // the old list in place until the answer is there.
        bool isFirst;
        // A list is returned as the answer; a text is thrown by the source as the error.
        std::variant<NodeList, QString> answer;
        std::vector<S> expected; // statuses up to the answer
        // No value means that the state holds no list, as after a failure; 0 means a list that is
        // present but empty.
        std::optional<qsizetype> listAfter;
    };
    const std::vector<Case> cases{
        {"reload shows loading", twoNodes, true, NodeList{twoNodes[0]}, {S::Loading, S::Success}, 1},
        {"reload keeps old list", twoNodes, false, NodeList{twoNodes[0]}, {S::Success}, 1},
        {"empty answer", std::nullopt, true, NodeList{}, {S::Loading, S::Empty}, 0},
        {"failure", std::nullopt, true, QStringLiteral("boom"), {S::Loading, S::Error}, std::nullopt},
        {"failed reload drops old list", twoNodes, false, QStringLiteral("boom"), {S::Error}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source;
        InstantSpeedTest speed;
        NodeListCtrl ctrl(&speed, [&source] { return source.next(); });
        if (c.before) {
            source.answers.push_back(*c.before);
            runTask(ctrl.queryNodeList());
            // The first pass must have pinged its nodes before the recorder is attached, or its
            // notifications would mix with those of the reload.
            ASSERT_TRUE(spinUntil([&] { return speed.pings == int(c.before->size()); }));
        }
        source.answers.push_back(c.answer);
        Recorder rec(ctrl);
        // The second argument asks for the list again even though one is loaded. A QCoro task runs
        // at once up to its first wait, and the source sleeps before it answers, so the checks
        // before runTask see the request still out.
        auto task = ctrl.queryNodeList(c.isFirst, true);
        // While the request is out, the old list is still there only without isFirst.
        if (c.before) {
            EXPECT_EQ(ctrl.nodeList().has_value(), !c.isFirst);
        }
        runTask(std::move(task));
        // More may follow than expected, because a successful load starts a pass with
        // notifications of its own; only the beginning is compared.
        ASSERT_GE(rec.seen.size(), c.expected.size());
        const auto statuses = rec.statuses();
        EXPECT_EQ(std::vector<S>(statuses.begin(), statuses.begin() + qsizetype(c.expected.size())), c.expected);
        const auto list = ctrl.nodeList();
        EXPECT_EQ(list ? std::optional<qsizetype>(list->size()) : std::nullopt, c.listAfter);
        if (ctrl.state().isError()) {
            // The state carries a fixed message; the thrown text "boom" does not reach it.
            EXPECT_EQ(ctrl.state().message(), QStringLiteral("error"));
        }
    }
}

// Only a list that was never loaded is requested by a plain query; an empty answer is an answer
// too.
TEST(NodeListCtrlLoad, EmptyListCountsAsLoaded)
{
    ScriptedSource source;
    source.answers = {NodeList{}};
    InstantSpeedTest speed;
    NodeListCtrl ctrl(&speed, [&source] { return source.next(); });
    runTask(ctrl.queryNodeList());
    EXPECT_TRUE(ctrl.state().isEmpty());
    runTask(ctrl.queryNodeList());
    // The second query only starts a pass, and that moves the state from Empty to Success although
    // the list has no rows.
    ASSERT_TRUE(spinUntil([&] { return ctrl.state().isSuccess(); }));
    EXPECT_EQ(source.requests, 1);
    EXPECT_TRUE(ctrl.nodeList()->isEmpty());
}

// Scripted figures of 150 and 330 ms show as 50 and 110. Only the first is good enough to be kept
// for the next pass.
TEST(NodeListCtrlPass, RealProbesColourTheirNodesAndKeepOnlyGoodResults)
{
    UdpEchoProbe fast;
    UdpEchoProbe slow;
    ScriptedSource source;
    source.answers = {NodeList{node(1, "127.0.0.1", fast.port()), node(2, "127.0.0.1", slow.port())},
                      NodeList{node(1, "127.0.0.1", fast.port()), node(2, "127.0.0.1", slow.port())}};
    ScriptedLatencySpeedTest speed;
    speed.rawMs = {{fast.port(), 150}, {slow.port(), 330}};
    NodeListCtrl ctrl(&speed, [&source] { return source.next(); });
    Recorder rec(ctrl);

    runTask(ctrl.queryNodeList());
    // Nodes are measured in list order, so once the second has a value the first has one too.
    ASSERT_TRUE(spinUntil([&] { return ctrl.nodeList()->at(1).latency != 0; }, 8000));
    auto list = *ctrl.nodeList();
    EXPECT_EQ(list[0].latency, 50);
    EXPECT_EQ(NoteConvert::speedToString(list[0]), QString::number(list[0].latency) + QStringLiteral(" ms"));
    EXPECT_EQ(NoteConvert::speedColor(list[0]), QColor::fromRgba(0xFF2E7D32));
    EXPECT_EQ(list[1].latency, 110);
    EXPECT_EQ(NoteConvert::speedColor(list[1]), QColor::fromRgba(0xFFFB8C00));

    // Next pass: the slow node shows "-" until measured again, the fast one comes from the cache.
    rec.seen.clear();
    runTask(ctrl.queryNodeList());
    ASSERT_GE(rec.seen.size(), 2u);
    // Entry 0 announces the pass and entry 1 is the reset, before any node of this pass is
    // measured.
    const auto reset = *rec.seen[1].latencies;
    EXPECT_EQ(reset[0], list[0].latency);
    EXPECT_EQ(NoteConvert::speedToString(reset[1]), QStringLiteral("-"));
    // Two for the start and one per node: a node served from the cache is notified as well.
    ASSERT_TRUE(spinUntil([&] { return rec.seen.size() == 4; }, 8000));
    // One packet over two passes shows that the fast node's second value came from the cache; the
    // slow node was probed in both.
    EXPECT_EQ(fast.received(), 1);
    EXPECT_EQ(slow.received(), 2);
    EXPECT_EQ(ctrl.nodeList()->at(1).latency, 110);
}

TEST(NodeListCtrlPass, ANodeAnsweringWithinTwoMillisecondsShowsAsMeasuredAndKeepsItsValue)
{
    UdpEchoProbe instant;
    ScriptedSource source;
    source.answers = {NodeList{node(1, "127.0.0.1", instant.port())}};
    ScriptedLatencySpeedTest speed;
    speed.rawMs = {{instant.port(), 2}};
    NodeListCtrl ctrl(&speed, [&source] { return source.next(); });

    runTask(ctrl.queryNodeList());
    // The latency is 0 before and after the measurement, so the wait has to look at the flag
    // instead.
    ASSERT_TRUE(spinUntil([&] { return ctrl.nodeList()->at(0).latencyMeasured; }, 8000));
    api::NodeLink measured = ctrl.nodeList()->at(0);
    // The third of 2 ms is 0: that stays the value, only the text says it was measured.
    EXPECT_EQ(measured.latency, 0);
    EXPECT_EQ(NoteConvert::speedToString(measured), QStringLiteral("<1 ms"));
    EXPECT_EQ(NoteConvert::speedColor(measured), QColor::fromRgba(0xFF2E7D32));
    // Works on a copy of the node. With the flag cleared the same 0 reads as never measured, in
    // text and colour.
    measured.forgetLatency();
    EXPECT_EQ(NoteConvert::speedToString(measured), QStringLiteral("-"));
    EXPECT_EQ(NoteConvert::speedColor(measured), QColor::fromRgba(0xFF7A7A7A));
}

// A timeout is stored as -1 and, unlike a slow result, is not reset to "-" when the next pass
// starts.
TEST(NodeListCtrlPass, SilentNodeTimesOutAndKeepsShowingItUntilMeasuredAgain)
{
    UdpEchoProbe fast({30, false});
    UdpEchoProbe silent({0, true});
    ScriptedSource source;
    source.answers = {NodeList{node(1, "127.0.0.1", fast.port()), node(2, "127.0.0.1", silent.port())},
                      NodeList{node(1, "127.0.0.1", fast.port()), node(2, "127.0.0.1", silent.port())}};
    // A short listening time lets both attempts at the silent node run out well within the waits
    // below.
    SpeedTest speed({}, {.udpListenMs = 300});
    NodeListCtrl ctrl(&speed, [&source] { return source.next(); });
    Recorder rec(ctrl);

    runTask(ctrl.queryNodeList());
    ASSERT_TRUE(spinUntil([&] { return ctrl.nodeList()->at(1).latency != 0; }, 8000));
    const auto timedOut = ctrl.nodeList()->at(1);
    EXPECT_EQ(timedOut.latency, -1);
    EXPECT_EQ(NoteConvert::speedToString(timedOut), ui::tr(QStringLiteral("TimeOut")));
    EXPECT_EQ(NoteConvert::speedColor(timedOut), QColor::fromRgba(0xFFC62828));
    // Two packets in one pass: a probe that gets no answer is sent once more, while an answering
    // node gets a single one.
    EXPECT_EQ(silent.received(), 2);

    rec.seen.clear();
    runTask(ctrl.queryNodeList());
    ASSERT_GE(rec.seen.size(), 2u);
    EXPECT_EQ(NoteConvert::speedToString((*rec.seen[1].latencies)[1]), ui::tr(QStringLiteral("TimeOut")));
    // Two further packets show that the timeout was not cached and the node was really tried
    // again.
    ASSERT_TRUE(spinUntil([&] { return silent.received() == 4 && rec.seen.size() == 4; }, 8000));
    EXPECT_EQ(ctrl.nodeList()->at(1).latency, -1);
}

// The second node has a host name where the UDP probe needs a numeric address. That error ends the
// whole pass instead of marking one node.
TEST(NodeListCtrlPass, NamedUdpHostStopsThePass)
{
    UdpEchoProbe first;
    UdpEchoProbe third;
    ScriptedSource source;
    source.answers = {NodeList{node(1, "127.0.0.1", first.port()), node(2, "localhost", first.port()),
                               node(3, "127.0.0.1", third.port())}};
    SpeedTest speed;
    NodeListCtrl ctrl(&speed, [&source] { return source.next(); });
    QStringList log;
    logger().setOutput([&log](const QString &line) { log << line; });
    runTask(ctrl.queryNodeList());
    // The pass started by the load ends at the second node, with its error logged; the third is never probed.
    const bool ended = spinUntil([&] { return log.filter(QStringLiteral("task failed")).size() == 1; });
    // Restored before the assertion, which leaves the function when it fails: the output handler
    // refers to the local log and must not outlive it.
    logger().setOutput({});
    ASSERT_TRUE(ended);
    // The named node shares this probe's port, so a count of one also shows that nothing was sent
    // for it.
    EXPECT_EQ(first.received(), 1);
    EXPECT_EQ(third.received(), 0);
    EXPECT_EQ(ctrl.nodeList()->at(2).latency, 0);
    // Awaited directly, the pass fails with that error.
    EXPECT_THROW(runTask(ctrl._testSpeed()), std::invalid_argument);
    EXPECT_EQ(third.received(), 0);
}
