#include "host/tunnel/host_console.h"
#include "host/tunnel/tunnel_supervisor.h"
#include "host/tunnel/vpn_api_plugin.h"
#include "platform/engine/event_channel.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/method_channel.h"
#include "platform/engine/method_result_functions.h"
#include "platform/engine/missing_plugin_exception.h"
#include "platform/engine/platform_exception.h"
#include "platform/engine/plugin_registry.h"
#include "platform/os/immortal.h"
#include "tests/common/console_tap.h"
#include "tests/common/coro_test.h"
#include "tests/common/standin_processes.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace larkvale;
using namespace larkvale::engine;
using larkvale::test::ConsoleTap;
using larkvale::test::killAllStandins;
using larkvale::test::runningIds;
using larkvale::test::runTask;
using larkvale::test::spinFor;
using larkvale::test::spinUntil;
namespace fs = std::filesystem;

namespace {

// The two literals join into one JSON object. The password doubles as a marker: a test searches
// the console output for it.
const std::string kConfig = R"({"server":"203.0.113.5","server_port":443,"password":"s3cret-pass",)"
                            R"("stat_address":"127.0.0.1:1090"})";

// Holds both ends of the channel, the supervisor and a record of what the plugin did. Tests read
// the recorded vectors directly, so they have to be cleared wherever a test wants to count from
// zero.
class VpnApiPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Programs left from an earlier run would upset the process counts, so each test starts
        // with none.
        ASSERT_TRUE(killAllStandins());
        // Worker sequences may outlive the test; what they touch is never freed.
        m_supervisor = os::immortal(new host::TunnelSupervisor());
        // The supervisor works from this temporary directory. It stays empty unless a test calls
        // installStandins().
        m_supervisor->setDirectory(m_dir.path().toStdString());
        // Short pauses keep the tests quick. The first test expects its event no sooner than 200
        // ms, so change the two together.
        m_supervisor->setTiming({std::chrono::milliseconds(200), std::chrono::milliseconds(300)});
    }

    void TearDown() override { EXPECT_TRUE(killAllStandins()) << "stand-in programs were left running"; }

    void installStandins()
    {
        const char *build = std::getenv("LARKVALE_BUILD_DIR");
        ASSERT_TRUE(build);
        for (const auto *program : {&m_supervisor->proxy, &m_supervisor->tunnel}) {
            const fs::path from = fs::path(build) / program->name;
            ASSERT_TRUE(fs::exists(from)) << from;
            // The copy keeps the name the supervisor has for the program, so it is found in the
            // directory set in SetUp.
            fs::copy_file(from, fs::path(m_dir.path().toStdString()) / program->name);
        }
    }

    void startPlugin()
    {
        // The clock starts before the plugin exists, so a recorded time is never shorter than the
        // plugin's real waiting time.
        m_created.start();
        host::VPNApiPlugin::Environment env;
        env.supervisor = m_supervisor;
        // Records the code and returns, where a real exit would end the test program.
        env.exitProcess = [this](int code) { m_exitCodes.push_back(code); };
        env.openUrl = [this](const QUrl &url) {
            m_openedUrls.push_back(url);
            return true;
        };
        // Like the supervisor, the registry is never freed, so work still under way after the test
        // does not meet a destroyed object.
        auto *registry = os::immortal(new PluginRegistry(&m_link.host()));
        m_plugin = host::VPNApiPlugin::registerWithRegistrar(registry->registrarForPlugin("VPNPlugin"), std::move(env));
    }

    void listen()
    {
        m_events.listen([this](const EncodableValue &e) {
            // The two vectors grow together: the entry at an index in one is the arrival time of
            // the event at that index in the other.
            m_received.push_back(std::get<std::string>(e));
            m_receivedAt.push_back(m_created.elapsed());
        });
    }

    std::string call(const QString &method, EncodableValue args = {})
    {
        // Spins until the reply is there. Error replies come out as exceptions, which the refusal
        // tests rely on. The reply must be a string, as std::get throws for another type; that is
        // why the "open_url" checks, answered with a bool, call invokeMethod themselves.
        return std::get<std::string>(runTask(m_methods.invokeMethod(method, std::move(args))));
    }

    bool waitForEvents(std::size_t n, int timeoutMs = 15000)
    {
        // The number is the total since m_received was last cleared, not the number of new events.
        // After "opening" and "opened", waiting for 4 means waiting for two more. More may have
        // arrived by then, so exact order is checked separately.
        return spinUntil([&] { return m_received.size() >= n; }, timeoutMs);
    }

    // The start-up check's announcement, so later events are the test's own.
    void waitForStartupCheck()
    {
        // Subscribes on the test's behalf, so a test using this helper does not call listen()
        // again unless it has cancelled first.
        listen();
        ASSERT_TRUE(waitForEvents(1, 5000));
        ASSERT_EQ(m_received, std::vector<std::string>{"closed"});
        m_received.clear();
        m_receivedAt.clear();
    }

    ConsoleTap m_console;
    QTemporaryDir m_dir;
    host::TunnelSupervisor *m_supervisor = nullptr;
    MessengerPair m_link;
    MethodChannel m_methods{&m_link.app(), QStringLiteral("larkvale_bridge/vpn")};
    EventChannel m_events{&m_link.app(), QStringLiteral("larkvale_bridge/vpnstatus")};
    host::VPNApiPlugin *m_plugin = nullptr;
    QElapsedTimer m_created;
    std::vector<std::string> m_received;
    std::vector<qint64> m_receivedAt;
    std::vector<int> m_exitCodes;
    std::vector<QUrl> m_openedUrls;
};

EncodableValue configArgs()
{
    // The configuration travels as JSON text in one string under "config", not as a nested map.
    return EncodableValue(EncodableMap{{"config", EncodableValue(kConfig)}});
}

} // namespace

TEST_F(VpnApiPluginTest, StartsClosedAndTheStartupCheckReachesOnlyAnEarlyListener)
{
    startPlugin();
    // Subscribes straight after the start, while the start-up pause is still running; the
    // announcement is not repeated for a later listener.
    listen();
    // The status can be asked for at any time and is already "closed" before the first event is
    // sent.
    EXPECT_EQ(call("status"), "closed");
    EXPECT_NE(m_console.text().find("c++ layer call:VPNApiPlugin()\n"), std::string::npos);

    ASSERT_TRUE(waitForEvents(1, 5000));
    EXPECT_EQ(m_received, std::vector<std::string>{"closed"});
    EXPECT_GE(m_receivedAt[0], 200); // after the start-up pause
    EXPECT_LE(m_receivedAt[0], 2500);
    EXPECT_NE(m_console.text().find("c++ layer changeStatus:closed\n"), std::string::npos);

    // A listener that comes later (here: the same one again after cancelling) hears nothing of the past.
    m_events.cancel();
    m_received.clear();
    listen();
    // Silence can only be shown by waiting: 300 ms in which an event would have been delivered.
    spinFor(300);
    EXPECT_TRUE(m_received.empty());
    EXPECT_EQ(call("status"), "closed");
}

TEST_F(VpnApiPluginTest, OpenThenCloseAnnouncesEveryStepInOrder)
{
    installStandins();
    startPlugin();
    waitForStartupCheck();

    // The reply means that the request was accepted. Whether the tunnel came up is told later by
    // the "opened" event, so the process counts are checked only after that.
    EXPECT_EQ(call("open", configArgs()), "success");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_received, (std::vector<std::string>{"opening", "opened"}));
    EXPECT_EQ(call("status"), "opened");
    EXPECT_EQ(runningIds("lark-proxy").size(), 1u);
    EXPECT_EQ(runningIds("lark-tun").size(), 1u);
    // No adapter outside a namespace of its own: the tunnel is honest about protecting SOCKS users only.
    EXPECT_EQ(call("scope"), "proxy_only");

    // Cancel and listen again while up: only changes from now on arrive.
    m_events.cancel();
    m_received.clear();
    listen();
    spinFor(300);
    EXPECT_TRUE(m_received.empty());

    EXPECT_EQ(call("close"), "success");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_received, (std::vector<std::string>{"closing", "closed"}));
    EXPECT_EQ(call("status"), "closed");
    EXPECT_TRUE(runningIds("lark-proxy").empty());

    // A copy of all output so far, taken after the close so that it covers the whole cycle.
    const std::string console = m_console.text();
    EXPECT_NE(console.find("c++ layer call:open\n"), std::string::npos);
    EXPECT_NE(console.find("c++ open vpn:\n"), std::string::npos);
    EXPECT_EQ(console.find("s3cret-pass"), std::string::npos) << "the configuration must not be written out";
    for (const char *line : {"c++ layer changeStatus:opening\n", "c++ layer changeStatus:opened\n",
                             "c++ layer changeStatus:closing\n", "c++ layer call:close\n"})
        EXPECT_NE(console.find(line), std::string::npos) << line;

    // "close" when closed: success, and nothing moves.
    m_received.clear();
    EXPECT_EQ(call("close"), "success");
    // Gives a wrongly started sequence time to announce itself before the list is checked.
    spinFor(300);
    EXPECT_TRUE(m_received.empty());
    EXPECT_EQ(call("status"), "closed");
}

TEST_F(VpnApiPluginTest, OpenIsRefusedUnlessClosedAndStartsNothing)
{
    installStandins();
    startPlugin();
    waitForStartupCheck();

    // Two opens in a row: the second finds the first under way.
    EXPECT_EQ(call("open", configArgs()), "success");
    // The first call has returned, but its sequence is still running, so this one is turned down
    // with an error and not queued.
    EXPECT_THROW(call("open", configArgs()), PlatformException);
    ASSERT_TRUE(waitForEvents(2));
    // The ids are kept, not just the counts, so the later comparison also notices programs that
    // were stopped and replaced.
    const auto proxy = runningIds("lark-proxy");
    const auto tun = runningIds("lark-tun");
    ASSERT_EQ(proxy.size(), 1u);
    ASSERT_EQ(tun.size(), 1u);

    // And while opened.
    EXPECT_THROW(call("open", configArgs()), PlatformException);
    spinFor(300);
    EXPECT_EQ(m_received, (std::vector<std::string>{"opening", "opened"}));
    EXPECT_EQ(runningIds("lark-proxy"), proxy);
    EXPECT_EQ(runningIds("lark-tun"), tun);

    // One sequence watches, and one "closed" ends it; then an open is taken again.
    EXPECT_EQ(call("close"), "success");
    // Four in total: "opening" and "opened" from before, plus "closing" and "closed".
    ASSERT_TRUE(waitForEvents(4));
    spinFor(300);
    // Skips the two opening events. The pause before this gives a second "closed" time to show up,
    // which would make the lists differ.
    EXPECT_EQ(std::vector<std::string>(m_received.begin() + 2, m_received.end()),
              (std::vector<std::string>{"closing", "closed"}));
    EXPECT_EQ(call("open", configArgs()), "success");
    // A second full cycle shows that closing leaves the plugin ready for use: six events once it
    // is open, eight after the last close.
    ASSERT_TRUE(waitForEvents(6));
    EXPECT_EQ(call("close"), "success");
    ASSERT_TRUE(waitForEvents(8));
}

TEST_F(VpnApiPluginTest, UnknownMethodsAndMalformedArgumentsAreRefusedWithoutSideEffects)
{
    startPlugin();
    waitForStartupCheck();

    // Method names are matched exactly, so a change of case, a similar spelling or an empty name
    // counts as unknown.
    for (const char *method : {"Status", "STATUS", "Open", "exit_App", "getTimeZone", "nope", ""})
        EXPECT_THROW(call(method), MissingPluginException) << method;

    struct Case {
        const char *method;
        EncodableValue args;
        const char *mentions;
    };
    // The "open" rows go wrong in turn by having no arguments, text in place of a map, a wrong
    // key, and a number in place of text. In each one the error message has to name the missing
    // field.
    const Case cases[] = {
        {"open", EncodableValue(), "config"},
        {"open", EncodableValue("config"), "config"},
        {"open", EncodableValue(EncodableMap{{"cfg", EncodableValue(kConfig)}}), "config"},
        {"open", EncodableValue(EncodableMap{{"config", EncodableValue(std::int32_t{1})}}), "config"},
        {"open_url", EncodableValue(), "url"},
        {"open_url", EncodableValue(EncodableMap{{"url", EncodableValue(true)}}), "url"},
    };
    for (const auto &c : cases) {
        try {
            call(c.method, c.args);
            // Reached only if the call did not throw; without it a wrongly accepted call would
            // pass unnoticed.
            ADD_FAILURE() << c.method << " with " << c.args.toDebugString() << " succeeded";
        } catch (const PlatformException &e) {
            EXPECT_EQ(e.code(), "bad_arguments");
            EXPECT_NE(e.message().find(c.mentions), std::string::npos) << e.message();
        }
    }
    // A sequence started by mistake would announce itself only later, so the checks wait before
    // looking for events.
    spinFor(300);
    EXPECT_TRUE(m_received.empty()) << "a refused open must not start a sequence";
    EXPECT_TRUE(m_openedUrls.empty());
    EXPECT_EQ(call("status"), "closed");

    const EncodableValue url(EncodableMap{{"url", EncodableValue("https://www.larkvale.example/help")}});
    EXPECT_EQ(runTask(m_methods.invokeMethod("open_url", url)), EncodableValue(true));
    ASSERT_EQ(m_openedUrls.size(), 1u);
    EXPECT_EQ(m_openedUrls[0], QUrl("https://www.larkvale.example/help"));

    // Anything but a web page is refused and never reaches the desktop's opener.
    for (const char *refused : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "https://",
                                "ms-settings:network", "HTTP//missing-colon", ""}) {
        const EncodableValue args(EncodableMap{{"url", EncodableValue(refused)}});
        // A well-formed request with an unsuitable address gets the answer false, while malformed
        // arguments raise an error. The list includes an address with a scheme but no host, and
        // one whose scheme lacks its colon.
        EXPECT_EQ(runTask(m_methods.invokeMethod("open_url", args)), EncodableValue(false)) << refused;
    }
    // Still the single entry from the accepted address above.
    EXPECT_EQ(m_openedUrls.size(), 1u);
}

TEST_F(VpnApiPluginTest, ExitAppStopsTheProgramsAndEndsWithZero)
{
    installStandins();
    startPlugin();
    waitForStartupCheck();
    EXPECT_EQ(call("open", configArgs()), "success");
    ASSERT_TRUE(waitForEvents(2));
    ASSERT_EQ(runningIds("lark-proxy").size(), 1u);

    // The real process ends before replying; here the injected exit returns, so the reply is not waited for.
    m_methods.invokeMethod("exit_app", EncodableValue(EncodableMap{{"back", EncodableValue(false)}}),
                           std::make_unique<MethodResultFunctions>(nullptr, nullptr, nullptr));
    // The recorded code is the sign that the handler has run to its end, so the console is read
    // only after this.
    ASSERT_TRUE(spinUntil([&] { return !m_exitCodes.empty(); }));
    EXPECT_EQ(m_exitCodes, std::vector<int>{0});
    // stopAll wakes the watching open sequence, whose "vpn closed" line may land between these two.
    const std::string console = m_console.text();
    const std::string callLine = "c++ layer call:exit_app";
    const auto callAt = console.find(callLine + "\n");
    ASSERT_NE(callAt, std::string::npos);
    // The search starts right after the 23 characters of callLine, at the newline that ends it.
    // That newline can serve as the first character of the match, so "exit_app" is found on the
    // very next line or further down.
    EXPECT_NE(console.find("\nexit_app\n", callAt + callLine.size()), std::string::npos);
    // The programs may take a moment to disappear, so this polls instead of checking once.
    EXPECT_TRUE(spinUntil([] { return runningIds("lark-proxy").empty() && runningIds("lark-tun").empty(); }));
    // The watching open sequence sees the programs gone and reports the end.
    ASSERT_TRUE(waitForEvents(3));
    // "opening" and "opened" were the first two events, so the third is the one caused by the
    // exit.
    EXPECT_EQ(m_received.back(), "closed");
}

TEST_F(VpnApiPluginTest, TimeZoneFollowsTheSystemZone)
{
    startPlugin();
    waitForStartupCheck();
    const QByteArray saved = qgetenv("TZ");
    // Kept apart from the value, because qgetenv returns an empty array both for an unset variable
    // and for an empty one.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    struct Case {
        const char *tz;
        const char *expected;
    };
    // Kolkata is an alias of the CLDR name Asia/Calcutta; the answer is the CLDR name of the Windows zone.
    for (const Case &c : {Case{"Asia/Kolkata", "Asia/Calcutta"}, Case{"Europe/Berlin", "Europe/Berlin"},
                          Case{"Asia/Shanghai", "Asia/Shanghai"}, Case{":America/New_York", "America/New_York"}}) {
        ::setenv("TZ", c.tz, 1);
        ::tzset();
        // The same plugin answers for every zone, so it has to look the zone up on each call and
        // not remember the first. The last case has a leading colon in TZ, which must not appear
        // in the answer. A mismatch does not stop the loop, so TZ is still restored below.
        EXPECT_EQ(call("get_time_zone"), c.expected) << c.tz;
        EXPECT_NE(m_console.text().find(std::string("get_time_zone:") + c.expected + "\n"), std::string::npos);
    }
    // The environment belongs to the whole process, so later tests would otherwise run in the last
    // zone of the list.
    if (hadTz)
        ::setenv("TZ", saved.constData(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
