// The whole client as a user meets it: the real Larkvale on an X display with a window manager and a tray host,
// against the local HTTPS service and the stand-in programs, driven by mouse and keyboard.
//
// Places are pixels of the 720 x 500 window. Design units become pixels 1:1 across and 1.4:1 down there, so the
// navigation column (170 units) ends at x 170, the top bar is 56 px high, and the entries (35 units high, 10 apart,
// after a 10-unit margin and the 1 px divider) are centred 63 px apart from y 95. The link page's controls sit at
// the places its layout gives them in that window.

#include "tests/e2e/desktop_session.h"
#include "tools/local-service/local_service.h"
#include "tools/local-service/node_store.h"
#include "tools/local-service/op_types.h"
#include "tools/local-service/plain_pages.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace larkvale::e2e {
namespace {

const QColor kPrimary(0x50, 0x78, 0xDB);
const QColor kWhite(255, 255, 255);

// The navigation entries in screen order: Link, Data Plan, Setting, Help, About.
QPoint navEntry(int row)
{
    return {85, 95 + 63 * row};
}
const QPoint kAgree(527, 401);
const QPoint kLoginButton(684, 28);
const QPoint kPower(445, 215);
const QPoint kNodeRow(445, 308);
const QPoint kModeRow(445, 348);
// Node list rows: Tokyo, Singapore (both free), then the member and VIP nodes.
QPoint nodeListRow(int row)
{
    return {445, 123 + 43 * row};
}
const QPoint kGlobalMode(360, 310);
const QPoint kChineseRadio(654, 190);
const QPoint kEmailField(360, 201);
const QPoint kPasswordField(360, 284);
const QPoint kLogInSubmit(454, 370);
const QPoint kConfirmOk(478, 293);
// Bottom of the navigation column: white, or grey under a dialog's scrim.
const QPoint kScrimProbe(60, 470);
// The traffic panel's counters.
const QRect kTrafficCounters(280, 380, 330, 30);
// The labels of the last two navigation entries (never selected in these flows).
const QRect kNavLabels(20, 260, 130, 110);
// The first line of the top bar's account summary.
const QRect kTopBarName(186, 6, 300, 24);

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_display = new XDisplay();
        ASSERT_TRUE(s_display->start()) << "Xvfb could not start (scripts/setup installs xvfb, openbox, trayer)";
    }
    static void TearDownTestSuite()
    {
        delete s_display;
        s_display = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(test::killAllStandins());
        m_service.seedDemo();
        localservice::seedNodeDemo(m_service);
        m_port = m_service.start(0);
        m_pagesPort = m_pages.start();
        ASSERT_GT(m_pagesPort, 0);
        m_ca = m_dir.filePath(QStringLiteral("ca.pem"));
        ASSERT_TRUE(m_service.writeCaPem(m_ca.toStdString()));
    }
    void TearDown() override
    {
        m_clients.clear();
        m_service.stop();
        EXPECT_TRUE(test::killAllStandins());
    }

    QString home(const QString &name = QStringLiteral("user")) const { return m_dir.filePath(name); }

    // The body's size of a page of the test's page server, fetched through the tunnel by curl; empty on failure.
    QByteArray curlThroughTunnel(const QString &path) const
    {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("20"),
                    QStringLiteral("--socks5-hostname"), QStringLiteral("127.0.0.1:1080"), QStringLiteral("-o"),
                    QStringLiteral("/dev/null"), QStringLiteral("-w"), QStringLiteral("%{size_download}"),
                    QStringLiteral("http://127.0.0.1:%1%2").arg(m_pagesPort).arg(path)});
        if (!curl.waitForFinished(30000) || curl.exitCode() != 0)
            return {};
        return curl.readAllStandardOutput();
    }

    // The client against the local service; the same home keeps settings between starts.
    Client &start(const QString &shots, const QString &homeDir, QProcessEnvironment extra = {})
    {
        extra.insert(QStringLiteral("LARKVALE_API_HOST"), QStringLiteral("127.0.0.1"));
        extra.insert(QStringLiteral("LARKVALE_API_PORT"), QString::number(m_port));
        extra.insert(QStringLiteral("LARKVALE_EXTRA_CA_FILE"), m_ca);
        // The adapter that reaches the Internet is found by a connection to this host.
        extra.insert(QStringLiteral("LARKVALE_PROBE_HOST"), QStringLiteral("127.0.0.1"));
        extra.insert(QStringLiteral("LARKVALE_PROBE_PORT"), QString::number(m_port));
        // Traffic is proven to pass by a page of this server through the tunnel (in mode Global, through the node).
        extra.insert(QStringLiteral("LARKVALE_LINK_CHECK_HOST"), QStringLiteral("127.0.0.1"));
        extra.insert(QStringLiteral("LARKVALE_LINK_CHECK_PORT"), QString::number(m_pagesPort));
        m_clients.push_back(std::make_unique<Client>(s_display->name(), homeDir, extra, shots));
        Client &c = *m_clients.back();
        EXPECT_TRUE(c.waitForWindow()) << c.console().toStdString();
        return c;
    }

    int requests(const std::string &op) const
    {
        int n = 0;
        for (const auto &r : m_service.requests()) {
            const std::string *name = localservice::findParam(r.query, "op");
            if (name && *name == op)
                ++n;
        }
        return n;
    }

    // Grey under a dialog: neither the page's white nor the black of a window not drawn yet (nor no picture).
    static bool scrimShown(Client &c)
    {
        const QColor p = c.pixel(kScrimProbe.x(), kScrimProbe.y());
        return p.isValid() && !near(p, kWhite, 8) && !near(p, QColor(0, 0, 0), 8);
    }
    static bool mainPageShown(Client &c)
    {
        // The selected "Link" entry is filled in primary blue.
        return near(c.pixel(20, navEntry(0).y()), kPrimary) && !scrimShown(c);
    }
    static void click(Client &c, QPoint p) { c.click(p.x(), p.y()); }

    // First start: the agreement, "Agree", and the main page as a guest.
    void agreeAndWaitForMain(Client &c)
    {
        ASSERT_TRUE(waitFor([&] { return scrimShown(c); }, 20000)) << c.console().toStdString();
        c.shot(QStringLiteral("agreement"));
        click(c, kAgree);
        ASSERT_TRUE(waitFor([&] { return mainPageShown(c); }, 20000)) << c.console().toStdString();
    }

    // The x of a column's first pixel near `colour` between y0 and y1, or -1.
    static int findInColumn(const QImage &image, int x, int y0, int y1, QColor colour)
    {
        for (int y = y0; y < y1 && y < image.height(); ++y) {
            if (near(image.pixelColor(x, y), colour, 12))
                return y;
        }
        return -1;
    }

    static inline XDisplay *s_display = nullptr;
    QTemporaryDir m_dir;
    localservice::LocalService m_service;
    localservice::PlainPages m_pages;
    int m_pagesPort = 0;
    int m_port = 0;
    QString m_ca;
    std::vector<std::unique_ptr<Client>> m_clients;
};

} // namespace

TEST_F(EndToEnd, FirstStartConnectDisconnectAndExitWhileConnected)
{
    Client &c = start(QStringLiteral("connect"), home());
    // The agreement comes before any request.
    ASSERT_TRUE(waitFor([&] { return scrimShown(c); }, 20000)) << c.console().toStdString();
    EXPECT_TRUE(m_service.requests().empty());
    c.shot(QStringLiteral("agreement"));
    click(c, kAgree);
    ASSERT_TRUE(waitFor([&] { return mainPageShown(c); }, 20000)) << c.console().toStdString();
    EXPECT_EQ(requests("signin"), 1);
    c.shot(QStringLiteral("main"));

    // The node list with measured latencies; a free node; the global mode.
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("set defaultNodeV2"), 20000));
    click(c, kNodeRow);
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("ping 127.0.0.1"), 20000, 6));
    c.shot(QStringLiteral("node_list"));
    const int chosen = int(c.console().count(QStringLiteral("set defaultNodeV2")));
    click(c, nodeListRow(1));
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("set defaultNodeV2"), 10000, chosen + 1));
    click(c, kModeRow);
    ASSERT_TRUE(waitFor([&] { return scrimShown(c); }, 10000));
    c.shot(QStringLiteral("mode_dialog"));
    click(c, kGlobalMode);
    ASSERT_TRUE(waitFor([&] { return !scrimShown(c); }, 10000));

    // Connect: the programs run, and the page says "connected" once a page came back through the tunnel; curl
    // fetches a page through it from the node's server, and the proxy's statistics move the counters.
    click(c, kPower);
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("c++ layer changeStatus:opened"), 30000)) << c.console().toStdString();
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("link check passed"), 30000)) << c.console().toStdString();
    EXPECT_TRUE(test::standinsRunning());
    const QImage first = c.shot(QStringLiteral("connected"));
    EXPECT_EQ(curlThroughTunnel(QStringLiteral("/bytes/2500000")), "2500000");
    ASSERT_FALSE(m_pages.peers().empty());
    EXPECT_EQ(m_pages.peers().back(), "127.0.0.2") << "the page did not come through the node's server";
    ASSERT_TRUE(
        waitFor([&] { return differs(first, c.shot(QStringLiteral("connected_later")), kTrafficCounters); }, 10000))
        << "the traffic counters did not move";

    // The node's server goes down: a request that gets no answer leads to a check, the page says that no traffic
    // passes, then reconnects until the server is back, without a click.
    ASSERT_TRUE(m_service.withLock(
        [](localservice::LocalService &s) { return s.area<localservice::NodeStore>().servers().stop(2); }));
    curlThroughTunnel(QStringLiteral("/page"));
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("link check failed"), 30000)) << c.console().toStdString();
    c.shot(QStringLiteral("no_traffic"));
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("reconnect attempt 2"), 30000)) << c.console().toStdString();
    c.shot(QStringLiteral("reconnecting"));
    ASSERT_TRUE(m_service.withLock(
        [](localservice::LocalService &s) { return s.area<localservice::NodeStore>().servers().restart(2); }));
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("link check passed"), 60000, 2)) << c.console().toStdString();
    c.shot(QStringLiteral("healed"));
    EXPECT_EQ(curlThroughTunnel(QStringLiteral("/bytes/1000")), "1000");

    // Disconnect: "closed", and no program left.
    const auto seen = [&c](const char *line) { return int(c.console().count(QString::fromLatin1(line))); };
    const int closed = seen("c++ layer changeStatus:closed");
    click(c, kPower);
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("c++ layer changeStatus:closed"), 20000, closed + 1));
    EXPECT_TRUE(waitFor([] { return !test::standinsRunning(); }, 10000));

    // Closing asks; "No" keeps everything.
    c.closeWindow();
    ASSERT_TRUE(c.waitForQuestion()) << c.console().toStdString();
    c.key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitFor([&] { return c.windowShown(); }, 5000));
    EXPECT_TRUE(c.running());

    // Connected again, then "Yes": the programs end and the process exits 0.
    const int opened = seen("c++ layer changeStatus:opened");
    click(c, kPower);
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("c++ layer changeStatus:opened"), 30000, opened + 1));
    c.closeWindow();
    ASSERT_TRUE(c.waitForQuestion());
    c.key(QStringLiteral("alt+y"));
    EXPECT_EQ(c.waitForExit(20000), 0) << c.console().toStdString();
    EXPECT_TRUE(c.console().contains(QStringLiteral("c++ layer call:exit_app")));
    EXPECT_TRUE(waitFor([] { return !test::standinsRunning(); }, 10000));
}

TEST_F(EndToEnd, ConnectAndDisconnectFromTheTrayMenuAlone)
{
    Client &c = start(QStringLiteral("tray"), home());
    agreeAndWaitForMain(c);
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("set defaultNodeV2"), 20000));
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("c++ layer changeStatus:closed"), 20000));
    QPoint icon;
    ASSERT_TRUE(waitFor([&] { return !(icon = c.trayIcon()).isNull(); }, 10000)) << "no tray icon";
    const QImage disconnectedIcon = c.screen();
    // The window out of sight: the menu's first enabled entry connects, and then disconnects.
    c.minimize();
    ASSERT_TRUE(c.trayMenuChoose(icon, 1)) << "the tray menu did not open";
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("c++ layer changeStatus:opened"), 30000)) << c.console().toStdString();
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("link check passed"), 30000)) << c.console().toStdString();
    // The icon takes its colour once traffic passes.
    const QRect iconArea(icon.x() - 8, icon.y() - 8, 16, 16);
    EXPECT_TRUE(waitFor([&] { return differs(disconnectedIcon, c.screen(), iconArea); }, 10000));
    const int closed = int(c.console().count(QStringLiteral("c++ layer changeStatus:closed")));
    ASSERT_TRUE(c.trayMenuChoose(icon, 1)) << "the tray menu did not open";
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("c++ layer changeStatus:closed"), 20000, closed + 1))
        << c.console().toStdString();
    EXPECT_TRUE(waitFor([] { return !test::standinsRunning(); }, 10000));
    EXPECT_TRUE(waitFor([&] { return !differs(disconnectedIcon, c.screen(), iconArea); }, 10000));
}

TEST_F(EndToEnd, ChineseChosenOnTheSettingsPageSurvivesARestart)
{
    QImage chinese;
    {
        Client &c = start(QStringLiteral("language"), home());
        agreeAndWaitForMain(c);
        const QImage english = c.shot(QStringLiteral("english"));
        click(c, navEntry(2));
        ASSERT_TRUE(waitFor([&] { return near(c.pixel(20, navEntry(2).y()), kPrimary); }, 10000));
        click(c, kChineseRadio);
        ASSERT_TRUE(waitFor([&] { return differs(english, c.shot(QStringLiteral("chinese")), kNavLabels); }, 10000));
        chinese = c.shot(QStringLiteral("chinese"));
        c.terminate();
        EXPECT_EQ(c.waitForExit(), 0);
    }
    m_clients.clear();
    Client &again = start(QStringLiteral("language_restart"), home());
    // No agreement this time; the labels are the Chinese ones from the first frame of the main page.
    ASSERT_TRUE(waitFor([&] { return near(again.pixel(20, navEntry(0).y()), kPrimary); }, 20000))
        << again.console().toStdString();
    EXPECT_FALSE(scrimShown(again));
    EXPECT_TRUE(again.console().contains(QStringLiteral("init language zh")));
    EXPECT_FALSE(differs(chinese.copy(kNavLabels), again.shot(QStringLiteral("main")).copy(kNavLabels),
                         QRect(QPoint(0, 0), kNavLabels.size())));
}

TEST_F(EndToEnd, AMemberLogsInFromTheTopBarAndOut)
{
    Client &c = start(QStringLiteral("member"), home());
    agreeAndWaitForMain(c);
    const QImage guest = c.shot(QStringLiteral("guest"));
    click(c, kLoginButton);
    ASSERT_TRUE(waitFor([&] { return scrimShown(c); }, 10000));
    // Into each field by a click: the keyboard goes where the user points.
    click(c, kEmailField);
    c.type(QStringLiteral("member@larkvale.example"));
    click(c, kPasswordField);
    c.type(QStringLiteral("larkvale"));
    c.shot(QStringLiteral("login_dialog"));
    click(c, kLogInSubmit);
    ASSERT_TRUE(waitFor([&] { return requests("login") == 1; }, 10000)) << c.console().toStdString();
    ASSERT_TRUE(waitFor([&] { return !scrimShown(c); }, 10000));
    const QImage member = c.shot(QStringLiteral("member"));
    EXPECT_TRUE(differs(guest, member, kTopBarName)) << "the top bar still shows the guest";

    // Log out from the settings page: the red button (the page scrolls down to it), then "OK".
    click(c, navEntry(2));
    c.wheelDown(450, 300, 10);
    QImage settings;
    int logoutY = -1;
    ASSERT_TRUE(waitFor(
        [&] {
            settings = c.shot(QStringLiteral("settings"));
            logoutY = findInColumn(settings, 600, 200, 500, QColor(0xFF, 0, 0));
            return logoutY > 0;
        },
        10000));
    c.click(600, logoutY + 10);
    ASSERT_TRUE(waitFor([&] { return scrimShown(c); }, 10000));
    c.shot(QStringLiteral("logout_question"));
    click(c, kConfirmOk);
    ASSERT_TRUE(waitFor([&] { return requests("signin") == 2; }, 10000)) << "no guest registration after logout";
    ASSERT_TRUE(waitFor([&] { return !differs(guest, c.shot(QStringLiteral("logged_out")), kTopBarName); }, 10000))
        << "the top bar does not show the guest again";
}

TEST_F(EndToEnd, StartWithTheServiceDownThenRetry)
{
    m_service.stop();
    Client &c = start(QStringLiteral("service_down"), home());
    ASSERT_TRUE(waitFor([&] { return scrimShown(c); }, 20000));
    click(c, kAgree);
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("No valid host ip"), 30000)) << c.console().toStdString();
    // The failure view: its "Retry" is the primary-blue button in the middle column.
    QImage failed;
    int retryY = -1;
    ASSERT_TRUE(waitFor(
        [&] {
            failed = c.shot(QStringLiteral("failed"));
            retryY = findInColumn(failed, 340, 150, 480, kPrimary);
            return retryY > 0;
        },
        10000));
    ASSERT_EQ(m_service.start(m_port), m_port);
    c.click(340, retryY + 8);
    ASSERT_TRUE(waitFor([&] { return mainPageShown(c); }, 30000)) << c.console().toStdString();
    c.shot(QStringLiteral("main"));
}

TEST_F(EndToEnd, ACrashOfTheProxyWhileConnectedReconnectsUntilTheUserStops)
{
    QProcessEnvironment crash;
    crash.insert(QStringLiteral("LARK_PROXY_CRASH_AFTER_MS"), QStringLiteral("4000"));
    Client &c = start(QStringLiteral("proxy_crash"), home(), crash);
    agreeAndWaitForMain(c);
    const QImage closed = c.shot(QStringLiteral("closed"));
    // The default node and mode are chosen once the page has them; the host's start-up check speaks before a click.
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("set defaultNodeV2"), 20000));
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("c++ layer changeStatus:closed"), 20000));
    click(c, kPower);
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("c++ layer changeStatus:opened"), 30000)) << c.console().toStdString();
    // This proxy carries nothing and then dies: the page never says "connected", and the client keeps trying.
    ASSERT_TRUE(c.waitForConsole(QStringLiteral("reconnect attempt 1"), 30000)) << c.console().toStdString();
    EXPECT_FALSE(c.console().contains(QStringLiteral("link check passed")));
    const QRect button(kPower.x() - 30, kPower.y() - 30, 60, 60);
    EXPECT_TRUE(differs(closed, c.shot(QStringLiteral("reconnecting")), button));

    // One press stops it: the power sign again, no program left, and no attempt after it.
    const int attempts = int(c.console().count(QStringLiteral("reconnect attempt")));
    click(c, kPower);
    ASSERT_TRUE(waitFor([&] { return !differs(closed, c.shot(QStringLiteral("stopped")), button); }, 10000));
    EXPECT_TRUE(waitFor([] { return !test::standinsRunning(); }, 10000));
    EXPECT_EQ(c.console().count(QStringLiteral("reconnect attempt")), attempts);
}

TEST_F(EndToEnd, AHostKilledWhileConnectedLeavesATunnelTheNextStartAdoptsAndCloses)
{
    const QString dir = home();
    Client &killed = start(QStringLiteral("killed"), dir);
    agreeAndWaitForMain(killed);
    ASSERT_TRUE(killed.waitForConsole(QStringLiteral("set defaultNodeV2"), 20000));
    ASSERT_TRUE(killed.waitForConsole(QStringLiteral("c++ layer changeStatus:closed"), 20000));
    click(killed, kPower);
    ASSERT_TRUE(killed.waitForConsole(QStringLiteral("c++ layer changeStatus:opened"), 30000))
        << killed.console().toStdString();
    const QRect button(kPower.x() - 30, kPower.y() - 30, 60, 60);
    const QImage connected = killed.shot(QStringLiteral("connected"));

    ASSERT_EQ(::kill(pid_t(killed.pid()), SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return !killed.running(); }, 10000));
    // The programs outlive the host, as they do when it is killed on any system.
    ASSERT_TRUE(test::standinsRunning());

    Client &again = start(QStringLiteral("adopting"), dir);
    ASSERT_TRUE(again.waitForConsole(QStringLiteral("c++ layer changeStatus:opened"), 20000))
        << again.console().toStdString();
    ASSERT_TRUE(waitFor([&] { return mainPageShown(again); }, 20000)) << again.console().toStdString();
    // The page shows the adopted tunnel as connected.
    ASSERT_TRUE(waitFor([&] { return !differs(connected, again.shot(QStringLiteral("adopted")), button); }, 10000));
    click(again, kPower);
    ASSERT_TRUE(again.waitForConsole(QStringLiteral("c++ layer changeStatus:closed"), 20000))
        << again.console().toStdString();
    EXPECT_TRUE(waitFor([] { return !test::standinsRunning(); }, 10000));
}

TEST_F(EndToEnd, AScreenReaderUserDoesTheFirstSessionByNamesAndKeysAlone)
{
    // A session bus of the test's own with the accessibility bus on it, as a desktop session has.
    QProcess bus;
    endWithTheTest(bus);
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return bus.canReadLine(); }, 10000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QProcessEnvironment session = QProcessEnvironment::systemEnvironment();
    session.insert(QStringLiteral("DISPLAY"), s_display->name());
    session.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    QProcess launcher;
    endWithTheTest(launcher);
    launcher.setProcessEnvironment(session);
    launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    ASSERT_TRUE(launcher.waitForStarted(5000));

    QProcessEnvironment extra;
    extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    extra.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    Client &c = start(QStringLiteral("a11y"), home(), extra);

    QProcess walk;
    endWithTheTest(walk);
    walk.setProcessEnvironment(session);
    walk.setProcessChannelMode(QProcess::MergedChannels);
    walk.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QT_TESTCASE_SOURCEDIR "/a11y_walk.py"),
                                                    QStringLiteral("Singapore"), QStringLiteral("60")});
    const bool ended = walk.waitForFinished(300000);
    const QByteArray said = walk.readAll();
    QFile record(buildDir() + QStringLiteral("/e2e/a11y_walk.txt"));
    if (record.open(QIODevice::WriteOnly))
        record.write(said);
    EXPECT_TRUE(ended);
    EXPECT_EQ(walk.exitCode(), 0) << said.toStdString() << c.console().toStdString();
    // The walk's last step answered the exit question.
    EXPECT_EQ(c.waitForExit(20000), 0) << c.console().toStdString();

    for (QProcess *p : {&launcher, &bus}) {
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill();
        p->waitForFinished(5000);
    }
}

TEST_F(EndToEnd, ASecondStartRaisesTheFirstWindowAndExitsOne)
{
    Client &first = start(QStringLiteral("single"), home());
    agreeAndWaitForMain(first);
    QProcessEnvironment none;
    m_clients.push_back(std::make_unique<Client>(s_display->name(), home(), none, QStringLiteral("second")));
    Client &second = *m_clients.back();
    EXPECT_EQ(second.waitForExit(20000), 1);
    EXPECT_TRUE(first.waitForConsole(QStringLiteral("show window: asked by another start"), 10000));
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(first.windowShown());
}

} // namespace larkvale::e2e
