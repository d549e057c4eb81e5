// The link controller with a native side that records what it is sent: the connect sequence's document and its
// failures, the default node, and the free-time countdown.
#include "app/ui/controller/default_node_store.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/ui/snackbar.h"
#include "tests/app/ui/controller/link/link_fixture.h"
#include "tools/local-service/op_types.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

namespace larkvale {
namespace {

using test::runTask;
using test::spinUntil;
using Json = nlohmann::json;

// Plays the native side of the method channel. Every call the controller or the settings store
// sends is logged by name in m_calls, and those with a "config" argument also leave their parsed
// JSON in m_documents. Tests therefore judge a connect by what crossed the channel: opens() counts
// the attempts that got through, and the documents show what they carried. The handler never
// reports a tunnel state on its own, so a successful "open" leaves the controller at Opening.
class LinkCtrlTest : public test::LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        // Must be installed before startApp(), which runs AppService::init() to its end and needs
        // "get_time_zone" answered on the way.
        m_native.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            const QString method = QString::fromStdString(call.method());
            m_calls.append(method);
            if (method == QLatin1String("get_time_zone")) {
                r->success(engine::EncodableValue(std::string("Asia/Shanghai")));
            } else if (method == QLatin1String("status")) {
                // makeCtrl() waits for one status round trip, so each controller starts from this
                // "closed". A different answer here would change the starting state of the tests.
                r->success(engine::EncodableValue(std::string("closed")));
            } else {
                // Only calls with a string "config" add a document, so m_documents can be shorter
                // than m_calls and the two must not be indexed together.
                if (const std::string *config = call.arguments().findString("config"))
                    m_documents.push_back(Json::parse(*config));
                r->success(engine::EncodableValue(std::string("success")));
            }
        });
        startApp(&m_pair.app());
        // Statistics are not part of these tests; keep the proxy's port free for the one that needs it.
        m_vpnApi->setStatPort(0);
    }

    // Counts exact matches in m_calls, so clearing that list also restarts this count. Tests that
    // loop over cases rely on it.
    int opens() const { return int(m_calls.count(QStringLiteral("open"))); }

    // Declared before m_native, which points at its host end: members are destroyed in reverse
    // order, so the channel goes before the pair.
    engine::MessengerPair m_pair;
    engine::MethodChannel m_native{&m_pair.host(), QString::fromLatin1(VpnApi::methodChannelName)};
    QStringList m_calls;
    // Clearing m_calls does not clear this; documents pile up for the whole test.
    std::vector<Json> m_documents;
};

// Follows one connect from touchVpn() to the "open" document and checks each part against its
// source: the node, the stored mode, the loopback adapter and the service's own state.
TEST_F(LinkCtrlTest, ConnectSendsTheDocumentOfTheChosenNodeAndStoredMode)
{
    LinkCtrl &ctrl = makeCtrl();
    // Stored before the node is assigned, because the checks below expect the assignment alone to
    // pick up "global" as the current mode.
    m_app->saveLinkMode(1, QStringLiteral("global"));
    // The member node probed over TLS: its parameters carry over-TLS settings.
    const api::NodeLink node = demoNode(3);
    ctrl.currentNode = node;
    ASSERT_TRUE(ctrl.currentMode.value().mode);
    EXPECT_EQ(ctrl.currentMode.value().mode->id, QStringLiteral("global"));
    // Assigning currentNode has already written the node to the settings store; no connect is
    // needed for that.
    EXPECT_EQ(readDefaultNode(*m_app), node);

    ctrl.touchVpn();
    // Checked before the event loop runs again, so touchVpn() has to set Opening itself and not
    // leave it to the later asynchronous steps.
    EXPECT_EQ(ctrl.linkStatus.value(), LinkStatus::Opening);
    ASSERT_TRUE(spinUntil([&] { return opens() == 1; }, 2000)) << m_calls.join(u',').toStdString();
    // Exactly one document: this guards the index below and shows that no earlier call carried a
    // configuration.
    ASSERT_EQ(m_documents.size(), 1u);
    const Json &doc = m_documents[0];
    EXPECT_EQ(doc["password"], "demo-node-3");
    EXPECT_EQ(doc["method"], "chacha20-ietf-poly1305");
    EXPECT_EQ(doc["protocol"], "origin");
    EXPECT_EQ(doc["obfs"], "plain");
    EXPECT_EQ(doc["client_settings"]["server"], "127.0.0.1");
    // The port of the node's own Shadowsocks server, which the service started for this request.
    const int serverPort = s_service->withLock([](localservice::LocalService &s) {
        auto &store = s.area<localservice::NodeStore>();
        return store.vpnConfig(*store.find(3), s.certificates())["port"].get<int>();
    });
    // Without this, the comparison below would also pass if both sides were 0.
    EXPECT_GT(serverPort, 0);
    EXPECT_EQ(doc["client_settings"]["server_port"], serverPort);
    // The address of the single adapter that LoopbackVpnApi offers, so the tunnel is bound to the
    // adapter found by the probe.
    EXPECT_EQ(doc["client_settings"]["bind_ifaddress"], "127.0.0.1");
    EXPECT_EQ(doc["client_settings"]["acl_file"], QDir(m_update->rulesDir()).filePath("global.acl").toStdString());
    EXPECT_EQ(doc["over_tls_settings"], (Json{{"enable", true}, {"server_domain", "localhost"}, {"path", "/chat/"}}));
    // The statistics token of this open follows the statistics address: 32 hex digits from the system's generator.
    const Json &client = doc["client_settings"];
    // Json keeps object keys sorted, so this walk is alphabetical and not in the order of the text
    // that was sent. The two names stay neighbours as long as no other key sorts between them.
    std::vector<std::string> keys;
    for (auto it = client.begin(); it != client.end(); ++it)
        keys.push_back(it.key());
    const auto at = std::find(keys.begin(), keys.end(), "stat_address");
    ASSERT_NE(at, keys.end());
    // The key after the address is dereferenced next, so it has to exist.
    ASSERT_NE(at + 1, keys.end());
    EXPECT_EQ(*(at + 1), "stat_token");
    ASSERT_TRUE(client["stat_token"].is_string());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                    .match(QString::fromStdString(client["stat_token"].get<std::string>()))
                    .hasMatch());
    EXPECT_EQ(ctrl.internetAdapter.value(), NetworkAdapter(QStringLiteral("lo"), QStringLiteral("127.0.0.1")));
    // The tunnel's answer is the native side's to give.
    EXPECT_EQ(ctrl.linkStatus.value(), LinkStatus::Opening);
    // Both rule files of the group were missing and are now the service's.
    for (const auto &[name, content] : localservice::NodeStore::files()) {
        if (!QString::fromStdString(name).endsWith(QLatin1String(".acl")))
            continue;
        QFile f(QDir(m_update->rulesDir()).filePath(QString::fromStdString(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(f.readAll().toStdString(), content);
    }
}

// Each case breaks one step of the connect sequence and states where the user hears of it, in the
// upgrade prompt or in a notice. All share one loop, which expects the status to return to Closed
// without an "open".
TEST_F(LinkCtrlTest, EveryFailureBeforeOpenClosesAndTellsWhy)
{
    const QString vipMessage = QStringLiteral("This node is for VIP members. Upgrade to VIP to use it.");
    struct Case {
        const char *name;
        qint64 node;
        // Runs after the controller exists and has its node, just before touchVpn(). An empty
        // function means the node alone causes the failure, as with node 5.
        std::function<void(LinkFixture &, LinkCtrl &)> arrange;
        QString prompt;   // the upgrade prompt's message, or none
        QString snackbar; // the notification's message, or none
        // Shows how far the attempt got. A failed rule download ends it before "acceleratev2" is
        // requested, while the missing adapter and the bad file name still see that request go
        // out.
        bool askedParameters;
    };
    // The key and the answer are captured by value, because the returned function is called long
    // after script() has returned.
    const auto script = [](const std::string &key, localservice::ScriptedAnswer a) {
        return [key, a](LinkFixture &, LinkCtrl &) { s_service->scriptNext(key, a); };
    };
    const std::vector<Case> cases{
        {"service says VIP only", 5, {}, vipMessage, {}, true},
        {"service says 500204",
         1,
         script("acceleratev2", answer(200, {{"status", "fail"}, {"code", 500204}, {"message", "Today's time is up"}})),
         QStringLiteral("Today's time is up"),
         {},
         true},
        {"another service code",
         1,
         script("acceleratev2", answer(200, {{"status", "fail"}, {"code", 400301}, {"message", "No such node"}})),
         {},
         QStringLiteral("No such node"),
         true},
        {"answer without code",
         1,
         script("acceleratev2", answer(200, {{"status", "fail"}, {"message", "Busy, try later"}})),
         {},
         QStringLiteral("Busy, try later"),
         true},
        {"no adapter reaches the probe host",
         1,
         [this](LinkFixture &, LinkCtrl &) { m_probe.close(); },
         {},
         test::kNoInternetZh,
         true},
        {"rule file download fails",
         1,
         script("/files/smart.acl", answer(404, "gone")),
         {},
         test::kNoInternetZh,
         false},
        {"mode file name leaves the data directory",
         1,
         [](LinkFixture &, LinkCtrl &ctrl) {
             api::AclConfig mode = ctrl.currentMode.value();
             // Only the current mode is altered, not the node's group. The case expects the
             // attempt to ask for the parameters and still close with the general notice.
             mode.file_name = QStringLiteral("../escape.acl");
             ctrl.currentMode = mode;
         },
         {},
         test::kNoInternetZh,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous controller goes first, so it cannot add a late notice, prompt or call to
        // the lists cleared below.
        m_ctrl.reset();
        m_notices.clear();
        m_prompts.clear();
        m_calls.clear();
        s_service->clearScripts();
        s_service->clearRequests();
        // The adapter case closes this server. Listening again on port 0 lets the system choose a
        // port, which may differ from the last one, so the probe port is set again right after.
        ASSERT_TRUE(m_probe.isListening() || m_probe.listen(QHostAddress::LocalHost, 0));
        m_vpnApi->setProbePort(m_probe.serverPort());
        // Fresh rule files each time, so the download step always runs.
        for (const char *name : {"smart.acl", "global.acl"})
            QFile::remove(QDir(m_update->rulesDir()).filePath(QString::fromLatin1(name)));

        LinkCtrl &ctrl = makeCtrl();
        // Has to come before arrange: one case edits the current mode, and assigning a node
        // chooses the mode anew.
        ctrl.currentNode = demoNode(c.node);
        if (c.arrange)
            c.arrange(*this, ctrl);
        ctrl.touchVpn();
        ASSERT_EQ(ctrl.linkStatus.value(), LinkStatus::Opening);
        ASSERT_TRUE(spinUntil([&] { return ctrl.linkStatus.value() == LinkStatus::Closed; }, 2000));

        EXPECT_EQ(opens(), 0) << "nothing may reach the native side";
        EXPECT_EQ(requestCount("acceleratev2") > 0, c.askedParameters);
        // Whole lists are compared, so a second prompt or a text in the wrong place fails as well.
        EXPECT_EQ(m_prompts, c.prompt.isEmpty() ? QStringList() : QStringList{c.prompt});
        EXPECT_EQ(m_notices, c.snackbar.isEmpty() ? QStringList() : QStringList{c.snackbar});
    }
}

// Each round puts an old smart.acl in place and offers a replacement that must be refused. The
// attempt has to close without an "open", and the old file must remain byte for byte.
TEST_F(LinkCtrlTest, RuleFilesComeOnlyOverHttpsWithinTheCapAsAnnouncedOrTheOldOneStays)
{
    const QString rules = m_update->rulesDir();
    const QByteArray old = "old rules, still in use\n";
    // Gives lower-case hex without leading zeros, so a checksum of 0x00000a1b becomes "a1b".
    const auto crcOf = [](const QByteArray &b) {
        return QString::number(::crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size())), 16);
    };
    const auto served = [](const std::string &body) {
        localservice::ScriptedAnswer a;
        a.status = 200;
        a.body = body;
        a.contentType = "text/plain";
        return a;
    };
    // One byte over the cap. Its case also announces the matching checksum, so size is the only
    // reason left to refuse it.
    const std::string huge(std::size_t(UpdateCtrl::kMaxRuleFileBytes) + 1, '#');
    // A plain-HTTP server with a well-formed rule file: only the missing TLS is wrong with it.
    const QByteArray plainRules = "proxy-all\n";
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain, &plainRules] {
        // One newConnection signal may stand for several waiting sockets, so the queue is emptied
        // each time.
        while (QTcpSocket *socket = plain.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &plainRules] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                              QByteArray::number(plainRules.size()) + "\r\nConnection: close\r\n\r\n" + plainRules);
                // Qt closes the connection only after the pending bytes are written, so the answer
                // is not cut short.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    struct Case {
        const char *name;
        // Edits the rule entry before the node is used. When empty, the entry keeps the checksum
        // the service announced, which "tampered rules" then fails to match.
        std::function<void(api::AclConfig &)> change;
        std::optional<localservice::ScriptedAnswer> answer;
    };
    const std::vector<Case> cases{
        {"plain http, right content",
         [&](api::AclConfig &e) {
             e.url = QStringLiteral("http://127.0.0.1:%1/files/smart.acl").arg(plain.serverPort());
             e.crc32 = crcOf(plainRules);
         },
         {}},
        {"a local file", [](api::AclConfig &e) { e.url = QStringLiteral("file:///etc/hostname"); }, {}},
        {"not the announced content", {}, served("tampered rules\n")},
        {"larger than the cap", [&](api::AclConfig &e) { e.crc32 = crcOf(QByteArray::fromStdString(huge)); },
         served(huge)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_ctrl.reset();
        m_calls.clear();
        s_service->clearScripts();
        {
            // The inner scope closes the file, and so flushes the old text to disk, before the
            // controller looks at it.
            QFile f(QDir(rules).filePath(QStringLiteral("smart.acl")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        api::NodeLink node = demoNode(1);
        // A reference into the local node, so a change lands in the copy assigned to currentNode
        // below. It must be made before that assignment.
        api::AclConfig &entry = (*node.acl_group->acl_config)[0];
        ASSERT_EQ(entry.file_name, QStringLiteral("smart.acl"));
        if (c.change)
            c.change(entry);
        if (c.answer)
            s_service->scriptNext("/files/smart.acl", *c.answer);

        LinkCtrl &ctrl = makeCtrl();
        ctrl.currentNode = node;
        ctrl.touchVpn();
        // Waits for either outcome, so a tunnel opened by mistake ends the wait at once and is
        // reported by the next check.
        EXPECT_TRUE(spinUntil([&] { return ctrl.linkStatus.value() == LinkStatus::Closed || opens() > 0; }, 5000));
        EXPECT_EQ(opens(), 0);
        QFile f(QDir(rules).filePath(QStringLiteral("smart.acl")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old);
        // Nothing half-written is left beside it.
        for (const QString &name : QDir(rules).entryList(QDir::Files))
            EXPECT_TRUE(name.endsWith(QLatin1String(".acl"))) << name.toStdString();
    }
}

// The service names its rule file like one of the client's own files. Whether the connect then
// closes or goes on is left open; only the files on disk are judged.
TEST_F(LinkCtrlTest, ARuleNamedLikeTheClientsOwnFilesReplacesNone)
{
    const QDir data(m_app->dataDir);
    std::map<QString, QByteArray> before;
    for (const QString &own : {QStringLiteral("host_config"), QString::fromLatin1(AppService::preferencesFileName)}) {
        QFile f(data.filePath(own));
        // A file that does not exist yet is created with a placeholder, so both names are taken
        // before the service tries to use them.
        if (!f.exists()) {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("ours");
            f.close();
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        before[own] = f.readAll();
    }
    for (const auto &[own, content] : before) {
        SCOPED_TRACE(own.toStdString());
        m_ctrl.reset();
        api::NodeLink node = demoNode(1);
        // Every entry of the group is renamed, so the name is in play whichever mode is chosen.
        for (auto &entry : *node.acl_group->acl_config)
            entry.file_name = own; // the service's file under the client's own name
        LinkCtrl &ctrl = makeCtrl();
        ctrl.currentNode = node;
        ctrl.touchVpn();
        ASSERT_TRUE(spinUntil([&] { return ctrl.linkStatus.value() != LinkStatus::Opening || opens() > 0; }, 5000));
        // The client may have saved its own files meanwhile; what it must not find in them is a rule file.
        for (const auto &[file, expected] : before) {
            QFile f(data.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
            const QByteArray now = f.readAll();
            for (const auto &[name, rulesText] : localservice::NodeStore::files())
                EXPECT_NE(now.toStdString(), rulesText) << file.toStdString() << " holds " << name;
        }
        // The name is refused altogether: no file called that appears in the rules directory
        // either.
        EXPECT_FALSE(QFile::exists(QDir(m_update->rulesDir()).filePath(own)));
    }
}

// Closes the status in the middle of an attempt and checks that the attempt notices: it must stop
// before "open" and stay silent, since being overtaken is not a failure to report.
TEST_F(LinkCtrlTest, AnAttemptOvertakenByTheNativeSideOpensNothing)
{
    LinkCtrl &ctrl = makeCtrl();
    ctrl.currentNode = demoNode(1);
    QObject observer;
    // The native side reports "closed" while the attempt still prepares (here: just as its adapter is found).
    ctrl.internetAdapter.watch(&observer, [&ctrl](const NetworkAdapter &) { ctrl._updateStatus(LinkStatus::Closed); });
    // The attempt is run directly so that runTask() returns only when it has ended. The Opening
    // that touchVpn() would show is therefore set by hand first.
    ctrl.linkStatus = LinkStatus::Opening;
    runTask(ctrl._openVpn());
    // Calls travel in order: an "open" sent by the attempt would arrive before this one.
    EXPECT_EQ(runTask(m_vpnApi->status()), LinkStatus::Closed);
    EXPECT_EQ(requestCount("acceleratev2"), 1) << "the attempt got as far as the tunnel parameters";
    EXPECT_EQ(opens(), 0);
    EXPECT_EQ(ctrl.linkStatus.value(), LinkStatus::Closed);
    EXPECT_TRUE(m_notices.isEmpty());
    EXPECT_TRUE(m_prompts.isEmpty());
}

// Runs the start-up look-up with and without a stored node. A stored one must spare the request to
// the service; either way the node is measured and its countdown started. The last part covers a
// service with no node to offer.
TEST_F(LinkCtrlTest, DefaultNodeIsTheStoredOneOrTheServicesMeasuredEither)
{
    struct Case {
        const char *name;
        std::optional<qint64> stored;
        qint64 expected;
        int defaultRequests;
    };
    for (const Case &c : {Case{"nothing stored", std::nullopt, 1, 1}, Case{"stored node", 2, 2, 0}}) {
        SCOPED_TRACE(c.name);
        m_ctrl.reset();
        m_app->preferences->remove(prefs::defaultNode);
        // Removed as well, so the "smart" expected below must have been written in this round.
        m_app->preferences->remove(prefs::linkMode(1));
        if (c.stored)
            saveDefaultNode(*m_app, demoNode(*c.stored));
        // Cleared after demoNode(), which queries the service's node list itself, so that only the
        // controller's requests are counted.
        s_service->clearRequests();

        LinkCtrl &ctrl = makeCtrl();
        ctrl.onInit();
        EXPECT_TRUE(ctrl.defaultNodeState.value().isLoading());
        // A latency of 0 means not measured yet. The wait accepts any other value, and the check
        // below then demands a positive one.
        ASSERT_TRUE(spinUntil([&] { return ctrl.currentNode.value().latency != 0 && m_timers.live() == 1; }, 2000));
        EXPECT_EQ(ctrl.currentNode.value().node_id, c.expected);
        EXPECT_GT(ctrl.currentNode.value().latency, 0) << "the demo probes answer";
        EXPECT_TRUE(ctrl.defaultNodeState.value().isSuccess());
        EXPECT_EQ(requestCount("nodelistv2", "index"), c.defaultRequests);
        // The node is kept without its latency; its group's first mode becomes the stored choice.
        EXPECT_EQ(readDefaultNode(*m_app).node_id, c.expected);
        EXPECT_EQ(m_app->readLinkMode(1), QStringLiteral("smart"));
        EXPECT_EQ(ctrl.currentMode.value().file_name, QStringLiteral("smart.acl"));
        // The free node's allowance counts down; the adapter search ran at start.
        EXPECT_TRUE(ctrl.countdownActive());
        EXPECT_TRUE(spinUntil([&] { return !ctrl.internetAdapter.value().ipAddress.isEmpty(); }, 2000));
    }

    m_ctrl.reset();
    // The answer reports success but its list is empty. That has to end as an error state with the
    // current node still empty.
    s_service->scriptNext("nodelistv2", answer(200, {{"status", "success"}, {"code", 0}, {"data", Json::array()}}));
    m_app->preferences->remove(prefs::defaultNode);
    LinkCtrl &ctrl = makeCtrl();
    ctrl.getDefaultNode();
    ASSERT_TRUE(spinUntil([&] { return !ctrl.defaultNodeState.value().isLoading(); }, 2000));
    EXPECT_TRUE(ctrl.defaultNodeState.value().isError());
    EXPECT_EQ(ctrl.defaultNodeState.value().message(), QStringLiteral("error"));
    EXPECT_TRUE(ctrl.currentNode.value().isEmpty());
}

// Checks the countdown text against the fake clock. With 90 s ahead, 1 s later 89 s remain,
// "00:01:29"; after 88 more, 1 s, "00:00:01"; after the last one, 0, which reads "Expired". Hours
// do not roll over into days: 25 h 3 min 5 s shows "25:03:04" after one second.
TEST_F(LinkCtrlTest, FreeTimeCountsDownInWholeHoursAndEndsExpired)
{
    struct Step {
        qint64 advance; // seconds on the clock before the tick
        QString text;
    };
    struct Case {
        const char *name;
        qint64 secondsAhead;
        // Empty means that getFreeNodeTime() leaves the text alone until the first tick; only an
        // expiry already past is shown at once.
        QString textAtOnce;
        std::vector<Step> ticks;
        bool runningAtEnd;
    };
    const QString expired = QStringLiteral("Expired");
    const std::vector<Case> cases{
        {"90 s ahead",
         90,
         {},
         {{1, QStringLiteral("00:01:29")}, {88, QStringLiteral("00:00:01")}, {1, expired}},
         false},
        {"already past", -5, expired, {}, false},
        {"more than a day", 25 * 3600 + 3 * 60 + 5, {}, {{1, QStringLiteral("25:03:04")}}, true},
        {"under a second left", 1, {}, {{1, expired}}, false},
    };
    LinkCtrl &ctrl = makeCtrl();
    const api::NodeLink freeNode = demoNode(1);
    const QDateTime start = m_now;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts at the same moment. This must precede scriptFreeTime(), which works out
        // the expiry from m_now.
        m_now = start;
        ctrl.freeTime = QStringLiteral("untouched");
        scriptFreeTime(c.secondsAhead);
        runTask(ctrl.getFreeNodeTime(freeNode));
        EXPECT_EQ(ctrl.freeTime.value(), c.textAtOnce.isEmpty() ? QStringLiteral("untouched") : c.textAtOnce);
        for (const auto &step : c.ticks) {
            // The clock moves before the tick, and one tick may cover many seconds, so the text
            // has to come from the clock and not from counting ticks.
            m_now = m_now.addSecs(step.advance);
            ASSERT_TRUE(m_timers.fire());
            EXPECT_EQ(ctrl.freeTime.value(), step.text);
        }
        EXPECT_EQ(ctrl.countdownActive(), c.runningAtEnd);
        // Counts timer objects, so a finished countdown must have destroyed its timer. The "more
        // than a day" case leaves one running; the next case still ends at 0, so a new countdown
        // replaces the old timer and does not add to it.
        EXPECT_EQ(m_timers.live(), c.runningAtEnd ? 1u : 0u);
    }
}

// Starts a countdown several times and ends it in a different way each time: a VIP node, a VIP
// user, and an expiry already past. The first two leave the text empty, the last one "Expired".
TEST_F(LinkCtrlTest, NoLimitStopsARunningCountdown)
{
    LinkCtrl &ctrl = makeCtrl();
    const api::NodeLink freeNode = demoNode(1);
    scriptFreeTime(90);
    runTask(ctrl.getFreeNodeTime(freeNode));
    m_now = m_now.addSecs(1);
    ASSERT_TRUE(m_timers.fire());
    ASSERT_EQ(ctrl.freeTime.value(), QStringLiteral("00:01:29"));

    // A VIP node, then a free node for a VIP user: no limit, no request, and no tick changes it later.
    runTask(ctrl.getFreeNodeTime(demoNode(5)));
    EXPECT_EQ(ctrl.freeTime.value(), QString());
    EXPECT_FALSE(ctrl.countdownActive());
    // False means that no timer is left, so nothing can write to the emptied text later.
    EXPECT_FALSE(m_timers.fire());

    scriptFreeTime(90);
    runTask(ctrl.getFreeNodeTime(freeNode));
    ASSERT_TRUE(ctrl.countdownActive());
    api::Session vip = m_app->session.value();
    // In these tests 2 makes the user a VIP and 0 makes the user free again further down.
    vip.user_type = 2;
    m_app->session = vip;
    // The countdown just started made its own "freevip" request. Clearing here makes the zero
    // below speak for the next call alone.
    s_service->clearRequests();
    runTask(ctrl.getFreeNodeTime(freeNode));
    EXPECT_EQ(ctrl.freeTime.value(), QString());
    EXPECT_FALSE(ctrl.countdownActive());
    EXPECT_EQ(requestCount("freevip"), 0);

    // An expiry already past also ends a countdown that was running.
    vip.user_type = 0;
    m_app->session = vip;
    scriptFreeTime(90);
    runTask(ctrl.getFreeNodeTime(freeNode));
    ASSERT_TRUE(ctrl.countdownActive());
    scriptFreeTime(-1);
    runTask(ctrl.getFreeNodeTime(freeNode));
    EXPECT_EQ(ctrl.freeTime.value(), QStringLiteral("Expired"));
    EXPECT_FALSE(ctrl.countdownActive());
}

// Bad answers surface as exceptions from the awaited task, and no countdown is left behind.
TEST_F(LinkCtrlTest, FreeTimeFailuresReachTheCaller)
{
    LinkCtrl &ctrl = makeCtrl();
    // Only created_at is malformed while expired_at is well formed, so the start date has to be
    // parsed too. The second answer lacks both fields.
    s_service->scriptNext("freevip",
                          answer(200, {{"status", "success"},
                                       {"code", 0},
                                       {"data", {{"created_at", "today"}, {"expired_at", "2030-01-01 10:00:00"}}}}));
    EXPECT_THROW(runTask(ctrl.getFreeNodeTime(demoNode(1))), std::runtime_error);
    s_service->scriptNext("freevip", answer(200, {{"status", "success"}, {"code", 0}, {"data", Json::object()}}));
    EXPECT_THROW(runTask(ctrl.getFreeNodeTime(demoNode(1))), std::runtime_error);
    EXPECT_FALSE(ctrl.countdownActive());
}

// Connecting at start needs the setting, a stored node and, when held, the release. Each case
// varies these, and the open count shows whether the connect happened.
TEST_F(LinkCtrlTest, ConnectOnStartOpensTheLastNodeOnceTheStartIsDoneAndOnlyWhenAsked)
{
    struct Case {
        const char *name;
        bool setting;
        bool lastNode;
        // Held until the main page opens (it may be made before the start-up checks end).
        bool held;
        int opens;
    };
    const Case cases[] = {
        {"asked, with a last node", true, true, false, 1},
        {"asked, held until released", true, true, true, 1},
        {"not asked", false, true, false, 0},
        {"asked, but no last node yet", true, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_calls.clear();
        m_app->setConnectOnStart(c.setting);
        // Without a stored node the look-up still succeeds with the service's default. That one is
        // not a last node, so the final case expects no connect.
        m_app->preferences->remove(prefs::defaultNode);
        if (c.lastNode)
            saveDefaultNode(*m_app, demoNode(1));
        // The setting and the stored node are in place before the controller is made, and the hold
        // is passed in its options.
        LinkCtrl &ctrl = makeCtrl([&](LinkCtrl::Options &o) { o.holdConnectOnStart = c.held; });
        EXPECT_EQ(ctrl.linkStatus(), LinkStatus::Closed) << "nothing before the start-up is done";
        ctrl.getDefaultNode();
        ASSERT_TRUE(spinUntil([&] { return ctrl.defaultNodeState().isSuccess(); }, 10000));
        if (c.held) {
            // Lets the event loop run for a while, so a connect that ignored the hold would have
            // time to show.
            test::spinFor(200);
            EXPECT_EQ(opens(), 0) << "nothing while held";
            ctrl.releaseConnectOnStart();
        }
        if (c.opens > 0) {
            ASSERT_TRUE(spinUntil([&] { return opens() == c.opens; }, 10000));
        }
        EXPECT_EQ(opens(), c.opens);
        // The native side never reports an open tunnel here, so a started connect shows only as a
        // status other than Closed.
        EXPECT_EQ(ctrl.linkStatus() != LinkStatus::Closed, c.opens > 0);
        // Once per run: a second look-up of the default node connects nothing more.
        ctrl.getDefaultNode();
        ASSERT_TRUE(spinUntil([&] { return ctrl.defaultNodeState().isSuccess(); }, 10000));
        EXPECT_EQ(opens(), c.opens);
    }
}

} // namespace
} // namespace larkvale
