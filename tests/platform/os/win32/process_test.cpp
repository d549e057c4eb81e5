// The Windows process layer, with the stand-in tun2socks program as the child: it complains about wrong options
// on standard error and exits, or with the right ones and LARK_TUN_READY=never runs until it is ended.
#include "platform/os/executable_path.h"
#include "platform/os/output_pipe.h"
#include "platform/os/process_handle.h"
#include "platform/os/process_launcher.h"
#include "platform/os/process_table.h"
#include "tests/common/system_access.h"
#include "tests/common/temp_dir.h"
#include "tests/platform/os/pipe_text.h"
#include "tests/platform/os/process_table_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

using namespace larkvale::os;
using larkvale::test::readAll;
using larkvale::test::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kTunOptions = R"( --netif-ipaddr "192.0.2.4" --netif-netmask "255.255.255.0" --loglevel "notice")"
                                R"( --socks-server-addr "127.0.0.1:1080" --socks-udp-server-addr "127.0.0.1:1080")"
                                R"( --tundev "WINTUN" --mtu 1500)";

// A stand-in of the build copied into `dir` under `name`, so the process list shows that name.
void copyStandin(const TempDir &dir, const char *from, const std::string &name)
{
    const fs::path build = fs::path(ExecutablePath::directory()).parent_path().parent_path();
    fs::copy_file(build / from, fs::path(dir.path()) / name, fs::copy_options::overwrite_existing);
}

// A child that runs until it is ended.
std::shared_ptr<ProcessHandle> startLongRunning(const TempDir &dir, const std::string &name, const PipeEnd &out)
{
    larkvale::test::setEnv("LARK_TUN_READY", "never");
    auto handle = ProcessLauncher::start(dir.path(), name, kTunOptions, out);
    larkvale::test::unsetEnv("LARK_TUN_READY");
    return handle;
}

} // namespace

TEST(ProcessLauncher, RunsFromDirectoryWithErrorJoinedIntoOutput)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    copyStandin(dir, "lark-proxy.exe", "lark-proxy.exe");
    // Found only through the working directory: the proxy reads "config" by its relative name.
    std::ofstream(dir.filePath("config"), std::ios::binary) << "not sixteen";

    auto pipe = OutputPipe::create();
    ASSERT_TRUE(pipe);
    auto handle = ProcessLauncher::start(dir.path(), "lark-proxy.exe", " -c config", pipe->write);
    ASSERT_TRUE(handle);
    pipe->write.close();
    const std::string out = readAll(pipe->read);
    EXPECT_NE(out.find("lark-proxy: cannot use config: its length is not a positive multiple of 16"), std::string::npos)
        << out;
    EXPECT_EQ(ProcessHandle::waitAny(std::array{handle}), 0u);
    EXPECT_TRUE(handle->hasEnded());

    // Quotes group words as the C runtime of the child reads them.
    auto second = OutputPipe::create();
    copyStandin(dir, "lark-tun.exe", "lark-tun.exe");
    ASSERT_TRUE(ProcessLauncher::start(dir.path(), "lark-tun.exe", R"(  x "a b")", second->write));
    second->write.close();
    const std::string complaint = readAll(second->read);
    EXPECT_NE(complaint.find("lark-tun: unexpected options: [x] [a b]\n"), std::string::npos) << complaint;
}

TEST(ProcessLauncher, MissingProgramGivesNoHandleAndNoSearchElsewhere)
{
    TempDir dir;
    auto pipe = OutputPipe::create();
    ASSERT_TRUE(pipe);
    EXPECT_FALSE(ProcessLauncher::start(dir.path(), "no-such-program.exe", "", pipe->write));
    // A program of the system's own directories is not run in place of a missing one of ours.
    EXPECT_FALSE(ProcessLauncher::start(dir.path(), "cmd.exe", "/c exit", pipe->write));
}

TEST(ProcessLauncher, AChildKeepsNoOtherChildsPipe)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    copyStandin(dir, "lark-tun.exe", "lark-tun.exe");
    // Both pipes exist before either child starts: the long-running one must not inherit the second write end.
    auto first = OutputPipe::create();
    auto second = OutputPipe::create();
    ASSERT_TRUE(first && second);
    auto longRunning = startLongRunning(dir, "lark-tun.exe", first->write);
    ASSERT_TRUE(longRunning);
    auto shortLived = ProcessLauncher::start(dir.path(), "lark-tun.exe", " wrong", second->write);
    ASSERT_TRUE(shortLived);
    first->write.close();
    second->write.close();

    auto reader = std::async(std::launch::async, [&] { return readAll(second->read); });
    // Bounded only so a leak fails the test instead of hanging it.
    const bool ended = reader.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    longRunning->terminate();
    EXPECT_TRUE(ended) << "the end of the second pipe never came: another child holds its write end";
    EXPECT_NE(reader.get().find("unexpected options"), std::string::npos);
}

TEST(ProcessTable, MatchesExactBaseNameAndEndsByForce)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = "larkvale-ostest-sleeper.exe";
    copyStandin(dir, "lark-tun.exe", name);
    auto pipe = OutputPipe::create();
    auto handle = startLongRunning(dir, name, pipe->write);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->ownChild());

    EXPECT_EQ(ProcessTable::imageName(handle->id()), name);
    larkvale::test::expectListedOnce(name, handle->id());
    const auto all = ProcessTable::list();
    ASSERT_TRUE(all);
    EXPECT_TRUE(std::is_sorted(all->begin(), all->end(), [](const auto &a, const auto &b) { return a.id < b.id; }));
    // A prefix, a longer name or another letter case is not a match.
    for (const std::string &other :
         {std::string("larkvale-ostest-sleeper"), name + "x", std::string("LARKVALE") + name.substr(8)})
        EXPECT_FALSE(ProcessHandle::open(handle->id(), other)) << other;

    auto adopted = ProcessHandle::open(handle->id(), name);
    ASSERT_TRUE(adopted);
    EXPECT_TRUE(adopted->ownChild());
    EXPECT_FALSE(adopted->hasEnded());
    adopted->terminate();
    EXPECT_EQ(ProcessHandle::waitAny(std::array{handle}), 0u);
    EXPECT_TRUE(handle->hasEnded());
    EXPECT_EQ(ProcessTable::imageName(handle->id()), ProcessTable::kUnknownName);
    EXPECT_FALSE(ProcessHandle::open(handle->id(), name)) << "an ended process is not adopted";
    // Ending it again is ignored.
    handle->terminate();
    EXPECT_TRUE(handle->hasEnded());
}

TEST(ProcessHandle, WaitAnyEndsAtOnceForMissingHandleAndOnFirstEnded)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    copyStandin(dir, "lark-tun.exe", "lark-tun.exe");
    auto pipe = OutputPipe::create();
    auto longer = startLongRunning(dir, "lark-tun.exe", pipe->write);
    auto shorter = ProcessLauncher::start(dir.path(), "lark-tun.exe", " wrong", pipe->write);
    ASSERT_TRUE(longer && shorter);

    EXPECT_EQ(ProcessHandle::waitAny(std::array<std::shared_ptr<ProcessHandle>, 2>{longer, nullptr}), 1u);
    EXPECT_FALSE(longer->hasEnded());
    EXPECT_EQ(ProcessHandle::waitAny(std::array{longer, shorter}), 1u);
    EXPECT_FALSE(longer->hasEnded());

    // A process ended by force from another thread releases the waiter.
    std::thread killer([longer] { longer->terminate(); });
    EXPECT_EQ(ProcessHandle::waitAny(std::array{longer}), 0u);
    killer.join();
    EXPECT_TRUE(longer->hasEnded());
}
