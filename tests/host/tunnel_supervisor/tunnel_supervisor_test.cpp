#include "tests/host/tunnel_supervisor/tunnel_fixture.h"

#include "host/tunnel/config_encryption.h"
#include "platform/os/process_handle.h"
#include "platform/os/process_table.h"
#include "tests/common/system_access.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace larkvale;
using namespace larkvale::test;
using host::LinkStatus;
using Statuses = std::vector<LinkStatus>;

namespace {

const std::string kConfig =
    R"({"server":"203.0.113.5","server_port":443,"password":"secret","stat_address":"127.0.0.1:1090"})";

// The handle is loaded once, so test and id concern the same process even if a worker swaps it
// meanwhile; 0 means none is held.
std::int64_t heldId(const host::TunnelProgram &p)
{
    const auto h = p.processInfo.load();
    return h ? h->id() : 0;
}

// False also when no program is held.
bool heldEnded(const host::TunnelProgram &p)
{
    const auto h = p.processInfo.load();
    return h && h->hasEnded();
}

template<typename Pred> bool eventually(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = Clock::now() + timeout;
    while (!pred()) {
        // One last look after the deadline: the thread may have slept past it while the condition
        // came true.
        if (Clock::now() > deadline)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Seconds between the first announcement of `a` and the first of `b` after it.
double gap(const RecordingSink &sink, LinkStatus a, LinkStatus b)
{
    const auto entries = sink.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].status != a)
            continue;
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (entries[j].status == b)
                return secondsBetween(entries[i].at, entries[j].at);
        }
    }
    // The negative result falls below the lower bound of expectClosedPause, so a missing
    // announcement fails the test there.
    return -1;
}

// The pause before "closed" is the configured one, give or take a loaded machine.
void expectClosedPause(const host::TunnelSupervisor &supervisor, double seconds, double before = 0)
{
    // With the fixture's 300 ms pause the accepted range is 0.3 to 2.8 s. `before` moves both
    // ends: 0.15 gives 0.45 to 2.95 s.
    const double pause = std::chrono::duration<double>(supervisor.timing().closedDelay).count() + before;
    EXPECT_GE(seconds, pause);
    EXPECT_LT(seconds, pause + 2.5);
}

} // namespace

// Without the fixture, because its supervisor has shortened pauses; the values here are those a
// fresh object starts with.
TEST(TunnelTiming, TheProductPausesHalfASecondBeforeTheCheckAndTwoSecondsBeforeClosed)
{
    const host::TunnelSupervisor product;
    EXPECT_EQ(product.timing().startupDelay, std::chrono::milliseconds(500));
    EXPECT_EQ(product.timing().closedDelay, std::chrono::milliseconds(2000));
    EXPECT_EQ(product.timing().readyDeadline, std::chrono::seconds(15));
}

TEST_F(TunnelTest, AProgramThatNeverGetsReadyIsEndedAtItsDeadlineAndTheOpenCloses)
{
    installStandins();
    ScopedEnv never("LARK_PROXY_READY", "never");
    ScopedEnv deadline("LARKVALE_PROGRAM_READY_SECONDS", "1");
    // The fixture's own supervisor was made before the variable was set, so it would not have the
    // one-second deadline.
    host::TunnelSupervisor supervisor; // reads the setting when made
    supervisor.setDirectory(dir());
    // Changes a copy of the current timing, so the deadline taken from the environment is kept and
    // just the closing pause gets shorter.
    auto timing = supervisor.timing();
    timing.closedDelay = std::chrono::milliseconds(300);
    supervisor.setTiming(timing);
    RecordingSink sink;
    SequenceThread opener(supervisor, [&] { host::openSequence(sink, kConfig, supervisor); });

    // Nobody asks for a close: the deadline alone ends the wait, so the status cannot stay at "opening".
    ASSERT_TRUE(sink.waitForCount(3, std::chrono::seconds(20))) << m_console.text();
    opener.join();
    // Opened is announced even though the open failed; Closed then follows as the final state. The
    // other failure tests expect the same order.
    EXPECT_EQ(sink.statuses(), (Statuses{LinkStatus::Opening, LinkStatus::Opened, LinkStatus::Closed}));
    const std::string out = m_console.text();
    EXPECT_NE(out.find(supervisor.proxy.name + " not ready in time\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(supervisor.proxy.name + " Startup completed"), std::string::npos) << out;
    EXPECT_TRUE(heldEnded(supervisor.proxy));
    EXPECT_EQ(countRunning(supervisor.proxy.name), 0);
    EXPECT_EQ(countRunning(supervisor.tunnel.name), 0);
}

TEST_F(TunnelTest, ProgramsThatKeepTheDefaultSigpipeWriteOnAfterReadyAndAreStillRead)
{
    installStandins();
    ScopedEnv keep("LARK_STANDIN_KEEP_SIGPIPE", "1");
    ScopedEnv chatter("LARK_STANDIN_CHATTER", "1");
    RecordingSink sink;
    SequenceThread opener(m_supervisor, [&] { host::openSequence(sink, kConfig, m_supervisor); });
    ASSERT_TRUE(sink.waitForCount(2));
    const auto chatterLines = [&] { return m_console.count("still running, nothing new\n"); };
    // Counted once the tunnel is open, so lines written during start-up cannot satisfy the check
    // below.
    const auto atOpen = chatterLines();

    // Their output is still read: the lines keep coming, and a write into a closed pipe would have killed them.
    ASSERT_TRUE(eventually([&] { return chatterLines() >= atOpen + 20; })) << m_console.text();
    // Both programs must still be up here, or the Closed below could come from a crash and not
    // from the close.
    EXPECT_FALSE(heldEnded(m_supervisor.proxy));
    EXPECT_FALSE(heldEnded(m_supervisor.tunnel));
    EXPECT_EQ(sink.statuses(), (Statuses{LinkStatus::Opening, LinkStatus::Opened}));

    // Called from the test's thread while the opener is still inside openSequence watching the
    // programs; that call returns when the close is done.
    host::closeSequence(sink, m_supervisor);
    opener.join();
    EXPECT_EQ(sink.statuses().back(), LinkStatus::Closed);
}

#ifndef _WIN32
namespace {

// One mask line of /proc/<id>/status ("SigIgn", "SigBlk"), as bits; all ones when it cannot be read.
unsigned long long signalMask(std::int64_t id, const std::string &field)
{
    std::ifstream status("/proc/" + std::to_string(id) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line reads like "SigIgn:", a tab and hex digits. The substring starts after the
        // colon, and stoull skips the white space.
        if (line.starts_with(field + ":"))
            return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    }
    // With all bits set, a process that is gone or cannot be read fails the "bit is clear" checks
    // instead of passing them.
    return ~0ULL;
}

// Ignores SIGPIPE in this process and blocks SIGUSR2 in this thread for the life of the object.
class HostileSignals {
public:
    // Keeps the previous handler and mask so that the destructor can put them back.
    HostileSignals()
    {
        m_pipe = std::signal(SIGPIPE, SIG_IGN);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGUSR2);
        // The mask belongs to the calling thread, and a new process takes over the mask of the
        // thread that starts it. The object must therefore be made on the thread that calls
        // startProgram.
        pthread_sigmask(SIG_BLOCK, &set, &m_mask);
    }
    ~HostileSignals()
    {
        std::signal(SIGPIPE, m_pipe);
        pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }

private:
    void (*m_pipe)(int) = SIG_DFL;
    sigset_t m_mask;
};

} // namespace

TEST_F(TunnelTest, ProgramsStartWithEverySignalAtItsDefaultWhateverTheHostIgnoresOrBlocks)
{
    // The tunnel program alone is enough, and startProgram is called directly, so no config file
    // is needed.
    installStandins(false, true);
    ScopedEnv keep("LARK_STANDIN_KEEP_SIGPIPE", "1");
    // Held in an optional so that it can be ended by hand as soon as the program has started. An
    // ignored signal and a blocked one both survive fork and exec unless they are reset.
    std::optional<HostileSignals> hostile(std::in_place);
    ASSERT_TRUE(m_supervisor.startProgram(m_supervisor.tunnel));
    hostile.reset();
    const auto id = heldId(m_supervisor.tunnel);
    // Signal n is bit n-1 of the mask: SIGPIPE is 13 on Linux, so its bit is 0x1000.
    const auto bit = [](int signal) { return 1ULL << (signal - 1); };
    EXPECT_EQ(signalMask(id, "SigIgn") & bit(SIGPIPE), 0u);
    EXPECT_EQ(signalMask(id, "SigBlk") & bit(SIGUSR2), 0u);
    m_supervisor.stopAll();
}
#endif

TEST_F(TunnelTest, OpensOnSplitMarkerKeepsChattyProgramsUpAndClosesAPauseAfterStop)
{
    installStandins();
    ScopedEnv split("LARK_STANDIN_READY", "split");
    ScopedEnv chatter("LARK_STANDIN_CHATTER", "1");
    RecordingSink sink;
    SequenceThread opener(m_supervisor, [&] { host::openSequence(sink, kConfig, m_supervisor); });

    ASSERT_TRUE(sink.waitForCount(2));
    EXPECT_EQ(sink.statuses(), (Statuses{LinkStatus::Opening, LinkStatus::Opened}));
    const std::string out = m_console.text();
    const auto proxyUp = out.find(m_supervisor.proxy.name + " Startup completed \n");
    const auto tunUp = out.find(m_supervisor.tunnel.name + " Startup completed \n");
    const auto opened = out.find("vpn opened\n");
    ASSERT_NE(proxyUp, std::string::npos) << out;
    ASSERT_NE(tunUp, std::string::npos) << out;
    // The proxy has to be ready before the tunnel program is, and both before the open is
    // reported.
    EXPECT_LT(proxyUp, tunUp);
    EXPECT_LT(tunUp, opened);
    // The marker reached us in pieces: no single write held it whole, yet it was recognised.
    for (const auto &w : m_console.writes())
        EXPECT_EQ(w.find("listening on"), std::string::npos) << w;
    // Keeps the loop above from passing on silence: at least the first piece of the marker was
    // passed on.
    EXPECT_NE(out.find("listen"), std::string::npos);

    // Both keep writing into a pipe nobody reads any more; they must neither block nor die.
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // some ten lines into the closed pipe
    EXPECT_FALSE(heldEnded(m_supervisor.proxy));
    EXPECT_FALSE(heldEnded(m_supervisor.tunnel));
    // Counted by name as well, which shows that exactly one of each was started.
    EXPECT_EQ(countRunning(m_supervisor.proxy.name), 1);
    EXPECT_EQ(countRunning(m_supervisor.tunnel.name), 1);
    // The config the proxy accepted stays behind, owner-only.
    const std::string configPath = (std::filesystem::path(dir()) / "config").string();
    if (fileAccessIsEnforced()) {
        EXPECT_TRUE(onlyOwnerCanAccess(configPath)) << describeAccess(configPath);
    }

    host::closeSequence(sink, m_supervisor);
    opener.join();
    EXPECT_EQ(sink.statuses(),
              (Statuses{LinkStatus::Opening, LinkStatus::Opened, LinkStatus::Closing, LinkStatus::Closed}));
    expectClosedPause(m_supervisor, gap(sink, LinkStatus::Closing, LinkStatus::Closed));
    // Two threads take part in the close, this one and the one inside openSequence, yet it is
    // reported once.
    EXPECT_EQ(m_console.count("vpn closed\n"), 1u);
    EXPECT_EQ(countRunning(m_supervisor.proxy.name), 0);
    EXPECT_EQ(countRunning(m_supervisor.tunnel.name), 0);
}

TEST_F(TunnelTest, OpenReusesBothRunningProgramsAndRestartsALoneProxy)
{
    installStandins();
    // open takes no config text, so the file has to be in place before any program starts.
    ASSERT_TRUE(host::writeEncryptedConfig(kConfig, dir() + "/config"));

    // Only the proxy up: it is ended and both are started anew.
    ASSERT_TRUE(m_supervisor.startProgram(m_supervisor.proxy));
    // open replaces the handle held in processInfo. This copy still refers to the first proxy, so
    // its end can be checked afterwards.
    const auto loneProxy = m_supervisor.proxy.processInfo.load();
    ASSERT_TRUE(m_supervisor.open());
    EXPECT_TRUE(loneProxy->hasEnded());
    EXPECT_NE(heldId(m_supervisor.proxy), loneProxy->id());
    // One from the proxy started alone, then one each from the proxy and the tunnel program that
    // open started.
    EXPECT_EQ(m_console.count(" Startup completed \n"), 3u);
    EXPECT_EQ(countRunning(m_supervisor.proxy.name), 1);
    EXPECT_EQ(countRunning(m_supervisor.tunnel.name), 1);

    // Both up: a second open sequence starts nothing and watches the same two.
    host::TunnelSupervisor second;
    second.setDirectory(dir());
    second.setTiming(m_supervisor.timing());
    RecordingSink sink;
    SequenceThread opener(second, [&] { host::openSequence(sink, kConfig, second); });
    ASSERT_TRUE(sink.waitForCount(2));
    EXPECT_EQ(sink.statuses(), (Statuses{LinkStatus::Opening, LinkStatus::Opened}));
    // Still three, so the second supervisor started nothing. The two "vpn opened" lines come from
    // one open each.
    EXPECT_EQ(m_console.count(" Startup completed \n"), 3u);
    EXPECT_EQ(m_console.count("vpn opened\n"), 2u);
    EXPECT_EQ(heldId(second.proxy), heldId(m_supervisor.proxy));
    EXPECT_EQ(heldId(second.tunnel), heldId(m_supervisor.tunnel));

    // Stopped through the first supervisor, while the opener watches through the second. It still
    // gets to Closed, because it follows the processes and not calls made on its own object.
    m_supervisor.stopAll();
    opener.join();
    EXPECT_EQ(sink.statuses().back(), LinkStatus::Closed);
}

TEST_F(TunnelTest, CloseWhileProxyStartsStillStartsTunnelThenClosesEverything)
{
    installStandins();
    ScopedEnv never("LARK_PROXY_READY", "never");
    RecordingSink sink;
    SequenceThread opener(m_supervisor, [&] { host::openSequence(sink, kConfig, m_supervisor); });
    // Waits until the proxy is up but not ready, so that the close falls into the middle of the
    // start.
    ASSERT_TRUE(eventually([&] { return m_console.text().find("not ready yet") != std::string::npos; }));

    host::closeSequence(sink, m_supervisor);
    opener.join();
    // Closing comes before Opened, because the open sequence is still under way when the close is
    // asked for. It runs to its end and announces Opened, and the last status is still Closed.
    EXPECT_EQ(sink.statuses(),
              (Statuses{LinkStatus::Opening, LinkStatus::Closing, LinkStatus::Opened, LinkStatus::Closed}));
    // Measured from Opened, since here it comes after Closing.
    expectClosedPause(m_supervisor, gap(sink, LinkStatus::Opened, LinkStatus::Closed));
    const std::string out = m_console.text();
    // The proxy never reported ready and the tunnel program did: the close cut the wait for the
    // proxy short but did not keep the next program from starting.
    EXPECT_EQ(out.find(m_supervisor.proxy.name + " Startup completed"), std::string::npos) << out;
    EXPECT_NE(out.find(m_supervisor.tunnel.name + " Startup completed \n"), std::string::npos) << out;
    EXPECT_NE(out.find("vpn closed\n"), std::string::npos) << out;
    EXPECT_EQ(countRunning(m_supervisor.proxy.name), 0);
    EXPECT_EQ(countRunning(m_supervisor.tunnel.name), 0);
}

struct CrashCase {
    const char *variable;
};

class TunnelCrashTest : public TunnelTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(TunnelCrashTest, EitherProgramEndingTakesTheOtherDownAndClosesAPauseLater)
{
    installStandins();
    // Milliseconds from the ready text to the crash, long enough for the open to be announced
    // first.
    ScopedEnv crash(GetParam().variable, "1000");
    RecordingSink sink;
    host::openSequence(sink, kConfig, m_supervisor); // returns once the crash was handled

    // There is no Closing in the list, as nobody asked for a close.
    EXPECT_EQ(sink.statuses(), (Statuses{LinkStatus::Opening, LinkStatus::Opened, LinkStatus::Closed}));
    // The crash comes 1 s after the program's ready text (the proxy's lies before "opened", by the time the tunnel
    // program takes to start, well under 0.85 s even on Wine), then the pause.
    expectClosedPause(m_supervisor, gap(sink, LinkStatus::Opened, LinkStatus::Closed), 0.15);
    EXPECT_EQ(m_console.count("vpn opened\n"), 1u);
    EXPECT_EQ(m_console.count("vpn closed\n"), 1u);
    // The crashed program and the other one must both have ended, whichever of them the case
    // picked.
    EXPECT_TRUE(heldEnded(m_supervisor.proxy));
    EXPECT_TRUE(heldEnded(m_supervisor.tunnel));
    EXPECT_EQ(countRunning(m_supervisor.proxy.name), 0);
    EXPECT_EQ(countRunning(m_supervisor.tunnel.name), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, TunnelCrashTest,
                         ::testing::Values(CrashCase{"LARK_PROXY_CRASH_AFTER_MS"},
                                           CrashCase{"LARK_TUN_CRASH_AFTER_MS"}));

// One way for a start to go wrong, with what open is expected to print and which program still
// gets ready.
struct FailedStartCase {
    const char *name;
    bool tunnelInstalled;
    const char *envName;  // or null
    const char *openLine; // what open writes
    bool proxyCompletes;  // whose start completes: the proxy's, or else the tunnel program's
};

class TunnelFailedStartTest : public TunnelTest, public ::testing::WithParamInterface<FailedStartCase> {};

TEST_P(TunnelFailedStartTest, FailedOpenStillGoesOpenedThenClosed)
{
    const auto &c = GetParam();
    installStandins(true, c.tunnelInstalled);
    // Optional, because the case of the missing program sets no variable.
    std::optional<ScopedEnv> env;
    if (c.envName)
        env.emplace(c.envName, "3");
    RecordingSink sink;
    // Runs on the test's own thread: with a program missing or gone, the sequence comes to its end
    // without a close from outside.
    host::openSequence(sink, kConfig, m_supervisor);

    EXPECT_EQ(sink.statuses(), (Statuses{LinkStatus::Opening, LinkStatus::Opened, LinkStatus::Closed}));
    expectClosedPause(m_supervisor, gap(sink, LinkStatus::Opened, LinkStatus::Closed));
    const std::string out = m_console.text();
    // The two cases differ here. A missing program makes open itself fail, whereas a proxy that
    // exits early still lets the tunnel program start and open report "vpn opened".
    EXPECT_NE(out.find(c.openLine), std::string::npos) << out;
    const auto &completed = c.proxyCompletes ? m_supervisor.proxy : m_supervisor.tunnel;
    EXPECT_NE(out.find(completed.name + " Startup completed \n"), std::string::npos) << out;
    EXPECT_NE(out.find("vpn closed\n"), std::string::npos) << out;
    EXPECT_EQ(countRunning(m_supervisor.proxy.name), 0);
    EXPECT_EQ(countRunning(m_supervisor.tunnel.name), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TunnelFailedStartTest,
                         ::testing::Values(FailedStartCase{"MissingTunnelProgram", false, nullptr, "vpn open failed\n",
                                                           true},
                                           FailedStartCase{"ProxyExitsBeforeReady", true,
                                                           "LARK_PROXY_EXIT_BEFORE_READY", "vpn opened\n", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TunnelTest, StartupCheckAdoptsProgramsOfAnEarlierSupervisor)
{
    installStandins();
    {
        // With nothing running, the check reports Closed once and returns, so it can be called
        // without a thread.
        RecordingSink idle;
        host::startupCheck(idle, m_supervisor);
        EXPECT_EQ(idle.statuses(), Statuses{LinkStatus::Closed});
        EXPECT_EQ(m_console.count("c++ layer call:g_vpnApi check status\n"), 1u);
    }

    // The ids are copied out, since the supervisor that holds the handles goes away at the end of
    // the block.
    std::int64_t proxyId = 0;
    std::int64_t tunnelId = 0;
    {
        host::TunnelSupervisor earlier;
        earlier.setDirectory(dir());
        ASSERT_TRUE(earlier.openWithConfig(kConfig));
        proxyId = heldId(earlier.proxy);
        tunnelId = heldId(earlier.tunnel);
    } // the earlier supervisor is gone; its programs run on

    RecordingSink sink;
    const auto started = Clock::now();
    SequenceThread checker(m_supervisor, [&] { host::startupCheck(sink, m_supervisor); });
    ASSERT_TRUE(sink.waitForCount(1));
    EXPECT_EQ(sink.statuses(), Statuses{LinkStatus::Opened});
    // The check first waits the shortened start-up pause, so the announcement cannot come earlier
    // than 0.1 s.
    EXPECT_GE(secondsBetween(started, sink.entries()[0].at), 0.1);
    // The same process ids as before: the programs were taken over and not restarted.
    EXPECT_EQ(heldId(m_supervisor.proxy), proxyId);
    EXPECT_EQ(heldId(m_supervisor.tunnel), tunnelId);

    // The adopted tunnel is watched: its tun2socks dying takes the proxy down and closes.
    const auto killedAt = Clock::now();
    // Ended through a fresh handle and not through the supervisor, which therefore has to notice
    // it by watching.
    os::ProcessHandle::open(tunnelId, m_supervisor.tunnel.name)->terminate();
    checker.join();
    EXPECT_EQ(sink.statuses(), (Statuses{LinkStatus::Opened, LinkStatus::Closed}));
    // Timed from just before the kill, because no status is announced when the program dies, only
    // after the pause.
    expectClosedPause(m_supervisor, secondsBetween(killedAt, sink.entries().back().at));
    EXPECT_EQ(countRunning(m_supervisor.proxy.name), 0);
}

TEST_F(TunnelTest, TwoProxiesAndNoTunnelAreNotARunningTunnel)
{
    installStandins();
    ASSERT_TRUE(host::writeEncryptedConfig(kConfig, dir() + "/config"));
    host::TunnelSupervisor starter;
    starter.setDirectory(dir());
    ASSERT_TRUE(starter.startProgram(starter.proxy));
    // Saved before the second start, which starts another proxy beside the first and replaces the
    // held handle.
    const auto first = starter.proxy.processInfo.load();
    ASSERT_TRUE(starter.startProgram(starter.proxy));
    const auto second = starter.proxy.processInfo.load();

    // Programs are counted, not processes: one program of two is no tunnel, so nothing is adopted or watched.
    RecordingSink sink;
    SequenceThread checker(m_supervisor, [&] { host::startupCheck(sink, m_supervisor); });
    ASSERT_TRUE(sink.waitForCount(1));
    ASSERT_EQ(sink.statuses().front(), LinkStatus::Closed);
    checker.join();
    EXPECT_EQ(sink.statuses(), Statuses{LinkStatus::Closed});
    // Two proxy processes give 1, while a running tunnel needs both programs.
    EXPECT_EQ(m_supervisor.findRunning(), 1);
    EXPECT_FALSE(m_supervisor.tunnel.processInfo.load());
    // The last one listed is held; both run on until someone ends them.
    EXPECT_EQ(heldId(m_supervisor.proxy), std::max(first->id(), second->id()));
    EXPECT_FALSE(first->hasEnded());
    EXPECT_FALSE(second->hasEnded());
    // Nothing was open, so Closed is announced without the console line that ends a real session.
    EXPECT_EQ(m_console.count("vpn closed\n"), 0u);
}

#ifndef _WIN32
namespace {

// Used as a bare number, so no account with this id has to exist.
constexpr uid_t kNobody = 65534;

// A copy of sleep running under one of the programs' names, started as `uid`; killed when it goes.
class Decoy {
public:
    Decoy(const std::filesystem::path &file, uid_t uid)
    {
        // The copy keeps the program's file name, and that is the name the process table will show
        // for it.
        std::filesystem::copy_file("/bin/sleep", file, std::filesystem::copy_options::overwrite_existing);
        // Both strings are made before the fork. In a process with several threads the child
        // should not allocate memory between fork and exec, since another thread may have held the
        // allocator's lock.
        const std::string path = file.string();
        const std::string name = file.filename().string();
        m_pid = ::fork();
        if (m_pid == 0) {
            // The groups go first and the user id last, because after setuid the process no longer
            // has the right to change its groups. The step is skipped for our own user, as it
            // needs root.
            if (uid != ::getuid() && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
                ::_exit(126);
            // Sleeps for ten minutes, longer than the test takes, so a decoy found dead was killed
            // by someone.
            const char *argv[] = {name.c_str(), "600", nullptr};
            ::execv(path.c_str(), const_cast<char *const *>(argv));
            ::_exit(127);
        }
    }
    ~Decoy()
    {
        // A failed fork leaves -1 here, and kill with -1 would signal all processes this user may
        // reach.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    // Still running (and not just a zombie of ours), so nobody killed it.
    bool alive() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
    pid_t m_pid = -1;
};

// The fourth combination, beside us and under our own user, is left out: programs of an earlier
// supervisor look like that, and the test above expects them to be adopted.
struct DecoyCase {
    const char *name;
    bool besideUs; // in the supervisor's own directory, else in another one
    bool otherUser;
};

} // namespace

class TunnelDecoyTest : public TunnelTest, public ::testing::WithParamInterface<DecoyCase> {};

TEST_P(TunnelDecoyTest, ProgramsOfTheRightNameButNotOursAreNeitherAdoptedNorEnded)
{
    const auto &c = GetParam();
    if (c.otherUser && ::geteuid() != 0)
        GTEST_SKIP() << "starting a process as another user needs root";
    TempDir elsewhere;
    const std::filesystem::path decoyDir = c.besideUs ? dir() : elsewhere.path();
    // Another user must reach the file to run it.
    std::filesystem::permissions(decoyDir, std::filesystem::perms::all & ~std::filesystem::perms::others_write &
                                               ~std::filesystem::perms::group_write);
    const uid_t uid = c.otherUser ? kNobody : ::getuid();
    Decoy proxy(decoyDir / m_supervisor.proxy.name, uid);
    Decoy tunnel(decoyDir / m_supervisor.tunnel.name, uid);
    // fork returns before the child has called execv, and until then the child shows the test
    // binary's name. Without this wait findRunning could return 0 merely because no decoy had its
    // name yet.
    ASSERT_TRUE(eventually([&] {
        return os::ProcessTable::imageName(proxy.pid()) == m_supervisor.proxy.name &&
               os::ProcessTable::imageName(tunnel.pid()) == m_supervisor.tunnel.name;
    }));

    // The name alone must not count: no decoy is found, and no handle is kept that stopAll could
    // later use.
    EXPECT_EQ(m_supervisor.findRunning(), 0);
    EXPECT_FALSE(m_supervisor.proxy.processInfo.load());
    EXPECT_FALSE(m_supervisor.tunnel.processInfo.load());

    // At start-up they would show a tunnel that is not there; the check reports "closed" and watches nothing.
    RecordingSink sink;
    SequenceThread checker(m_supervisor, [&] { host::startupCheck(sink, m_supervisor); });
    ASSERT_TRUE(sink.waitForCount(1));
    ASSERT_EQ(sink.statuses().front(), LinkStatus::Closed);
    checker.join();

    if (!c.besideUs) {
        // Our own programs open and close beside them and end only themselves.
        installStandins();
        RecordingSink session;
        SequenceThread opener(m_supervisor, [&] { host::openSequence(session, kConfig, m_supervisor); });
        ASSERT_TRUE(session.waitForCount(2));
        EXPECT_EQ(m_console.count("vpn opened\n"), 1u);
        // The session holds its own processes, although the decoys carry the same names and were
        // there first.
        EXPECT_NE(heldId(m_supervisor.proxy), proxy.pid());
        EXPECT_NE(heldId(m_supervisor.tunnel), tunnel.pid());
        host::closeSequence(session, m_supervisor);
        opener.join();
        EXPECT_EQ(session.statuses().back(), LinkStatus::Closed);
    }
    // In the cases without a session this is the first attempt to end anything; the decoys have to
    // outlive it.
    m_supervisor.stopAll();
    EXPECT_TRUE(proxy.alive());
    EXPECT_TRUE(tunnel.alive());
}

INSTANTIATE_TEST_SUITE_P(Decoys, TunnelDecoyTest,
                         ::testing::Values(DecoyCase{"RenamedSleepElsewhere", false, false},
                                           DecoyCase{"OtherUserBesideUs", true, true},
                                           DecoyCase{"OtherUserElsewhere", false, true}),
                         [](const auto &info) { return std::string(info.param.name); });
#endif

namespace {

// DirectoryInTheWay puts a directory where the config file belongs, DiskRefuses caps the size of
// files this process may write, and ReadOnlyDirectory takes away the right to create files beside
// the old one.
enum class WriteFault { DirectoryInTheWay, DiskRefuses, ReadOnlyDirectory };

struct WriteFaultCase {
    const char *name;
    WriteFault fault;
};

// A missing file reads as an empty string, which the test below rules out for the old config.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

class TunnelConfigWriteTest : public TunnelTest, public ::testing::WithParamInterface<WriteFaultCase> {};

TEST_P(TunnelConfigWriteTest, AConfigThatCannotBeWrittenFailsTheOpenAndEndsProgramsOfTheOldOne)
{
    const auto fault = GetParam().fault;
    // Root, for instance, may write whatever the directory's permissions say, so the fault would
    // not occur.
    if (fault == WriteFault::ReadOnlyDirectory && !readOnlyDirectoriesRefuseFiles())
        GTEST_SKIP() << "this user writes into read-only directories; DiskRefuses covers the same path";
    if (fault == WriteFault::DiskRefuses && !FileSizeLimit::supported())
        GTEST_SKIP() << "no per-process file size limit on this system; DirectoryInTheWay covers the same path";
    installStandins();
    const std::string configPath = dir() + "/config";
    std::string oldConfig;
    // Stays empty in the DirectoryInTheWay case, where an earlier open could not have written its
    // config either. The object lives to the end of the test.
    std::optional<host::TunnelSupervisor> earlier;
    if (fault == WriteFault::DirectoryInTheWay) {
        ASSERT_TRUE(std::filesystem::create_directory(configPath));
    } else {
        // The previous connection's programs are still up with the previous connection's file.
        earlier.emplace();
        earlier->setDirectory(dir());
        ASSERT_TRUE(earlier->openWithConfig(R"({"server":"198.51.100.7","password":"old"})"));
        // Kept as the encrypted bytes, since the comparison needs no decryption.
        oldConfig = readAll(configPath);
        ASSERT_FALSE(oldConfig.empty());
    }
    // A default-made iterator marks the end, so this counts the entries. Taken after the set-up,
    // it lets the last check find any temporary file the failed write leaves behind.
    const auto entriesBefore = std::distance(std::filesystem::directory_iterator(dir()), {});

    RecordingSink sink;
    {
        std::optional<FileSizeLimit> fullDisk;
        // The encrypted config is several blocks long, so a limit of 16 bytes stops it partway
        // through the write.
        if (fault == WriteFault::DiskRefuses)
            fullDisk.emplace(16);
        if (fault == WriteFault::ReadOnlyDirectory)
            std::filesystem::permissions(dir(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        host::openSequence(sink, kConfig, m_supervisor);
        // Runs in all three cases and changes nothing where the permission was not removed.
        // Without it the temporary directory could not be emptied afterwards.
        std::filesystem::permissions(dir(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    }

    EXPECT_EQ(sink.statuses(), (Statuses{LinkStatus::Opening, LinkStatus::Opened, LinkStatus::Closed}));
    expectClosedPause(m_supervisor, gap(sink, LinkStatus::Opened, LinkStatus::Closed));
    const std::string out = m_console.text();
    // The open has to fail outright: going on would connect with the previous connection's
    // settings.
    EXPECT_EQ(m_console.count("vpn open failed\n"), 1u) << out;
    EXPECT_EQ(m_console.count("vpn closed\n"), 1u) << out;
    EXPECT_EQ(m_console.count(" Startup completed \n"), earlier ? 2u : 0u) << out; // none by this open
    // This includes the programs the earlier supervisor started, which must not carry on with the
    // old config after a new one was asked for.
    EXPECT_EQ(countRunning(m_supervisor.proxy.name), 0);
    EXPECT_EQ(countRunning(m_supervisor.tunnel.name), 0);
    // The old file is whole and no half-written one is left beside it.
    if (!oldConfig.empty()) {
        EXPECT_EQ(readAll(configPath), oldConfig);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), {}), entriesBefore);
}

INSTANTIATE_TEST_SUITE_P(Faults, TunnelConfigWriteTest,
                         ::testing::Values(WriteFaultCase{"DirectoryInTheWay", WriteFault::DirectoryInTheWay},
                                           WriteFaultCase{"DiskRefuses", WriteFault::DiskRefuses},
                                           WriteFaultCase{"ReadOnlyDirectory", WriteFault::ReadOnlyDirectory}),
                         [](const auto &info) { return std::string(info.param.name); });
