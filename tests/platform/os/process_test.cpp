/*
 * Starts real child processes and checks how they are launched, named, waited for, ended and
 * reaped. Most tests copy a system program into a temporary directory under a chosen name, start
 * it with its output on a pipe, and follow it through its handle or its id. The checks read /proc,
 * so they need Linux. Whether a child was reaped shows in its /proc entry, which stays for as long
 * as the child is a zombie.
 */
#include "platform/os/output_pipe.h"
#include "platform/os/process_handle.h"
#include "platform/os/process_launcher.h"
#include "platform/os/process_slot.h"
#include "platform/os/process_table.h"
#include "tests/platform/os/pipe_text.h"
#include "tests/platform/os/process_table_checks.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace larkvale::os;
using larkvale::test::readAll;
namespace fs = std::filesystem;

namespace {

// A copy of a system program under a name of our own, so the process table shows that name.
std::string copyProgram(const QTemporaryDir &dir, const char *from, const std::string &name)
{
    const fs::path to = fs::path(dir.path().toStdString()) / name;
    fs::copy_file(from, to);
    // The launcher needs the owner's execute right on the copy, whatever rights the source file
    // had.
    fs::permissions(to, fs::perms::owner_all);
    return to.string();
}

// Whether the identifier still names a process or a zombie (an unreaped child shows state Z).
bool processExists(ProcessHandle::Id id)
{
    return fs::exists("/proc/" + std::to_string(id));
}

// Reaping after a kill happens in the background; give it a moment.
bool goneSoon(ProcessHandle::Id id)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (processExists(id) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Looked up once more after the loop, so a process that vanished just as the deadline passed
    // still counts as gone.
    return !processExists(id);
}

// Names longer than the 15 bytes the kernel keeps as a command name, unique per run.
std::string uniqueName(const char *stem)
{
    // The fixed prefix is 16 bytes long, so the kernel's 15-byte command name is "larkvale-ostest"
    // for each of these programs. Only a lookup that finds the full name can tell them apart.
    return std::string("larkvale-ostest-") + stem + "-" + std::to_string(::getpid());
}

} // namespace

TEST(ProcessLauncher, SplitsCommandLineHonouringQuotes)
{
    // The third case shows that an empty pair of quotes is an argument of its own, while the
    // blanks of the fourth give no argument at all.
    const std::vector<std::vector<std::string>> expected{
        {"-c", "config"},
        {"--a", "1 2", "--b", "x"},
        {"", "q"},
        {},
    };
    const std::vector<std::string> inputs{" -c config", "--a \"1 2\"  --b \"x\"", "\"\" q", "   "};
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(ProcessLauncher::splitCommandLine(inputs[i]), expected[i]) << inputs[i];
}

TEST(ProcessLauncher, RunsFromDirectoryWithOutputOnPipeAndNoInput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = uniqueName("sh");
    copyProgram(dir, "/bin/sh", name);

    auto pipe = OutputPipe::create();
    ASSERT_TRUE(pipe);
    struct stat pipeStat {};
    // The inode identifies the pipe: /proc shows both of its ends as pipe:[inode], which is what
    // the child's descriptor listing is searched for.
    ASSERT_EQ(::fstat(static_cast<int>(pipe->read.native()), &pipeStat), 0);
    auto handle =
        ProcessLauncher::start(dir.path().toStdString(), name,
                               " -c \"pwd; echo to-err 1>&2; cat; echo input-done; ls -l /proc/self/fd\"", pipe->write);
    ASSERT_TRUE(handle);
    // Our copy of the write end has to go first. While it is open the pipe never reports its end,
    // and readAll would block after the child has exited.
    pipe->write.close();
    const std::string out = readAll(pipe->read);

    // Compared in canonical form because the temporary directory may be reached through a symbolic
    // link.
    EXPECT_NE(out.find(fs::canonical(dir.path().toStdString()).string() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("to-err\n"), std::string::npos) << out;
    EXPECT_NE(out.find("input-done\n"), std::string::npos) << out; // cat saw an empty input and returned
    // Our pipe reaches the child only as its output and error: neither end leaked as a further descriptor.
    const auto fdList = out.substr(out.find("input-done\n"));
    const std::string ours = "pipe:[" + std::to_string(pipeStat.st_ino) + "]";
    // Two hits are expected, descriptors 1 and 2. A third would mean the child also inherited one
    // of the ends under its original number.
    std::size_t seen = 0;
    for (auto pos = fdList.find(ours); pos != std::string::npos; pos = fdList.find(ours, pos + 1))
        ++seen;
    EXPECT_EQ(seen, 2u) << fdList;
    EXPECT_NE(fdList.find(" 0 -> /dev/null"), std::string::npos) << fdList;

    EXPECT_EQ(ProcessHandle::waitAny(std::array{handle}), 0u);
    EXPECT_TRUE(handle->hasEnded());
    // No grace period here: by the time waitAny has returned the index of the ended child, the
    // child must already be reaped.
    EXPECT_FALSE(processExists(handle->id())) << "the ended child was not reaped";
}

TEST(ProcessLauncher, MissingProgramGivesNoHandle)
{
    QTemporaryDir dir;
    auto pipe = OutputPipe::create();
    ASSERT_TRUE(pipe);
    EXPECT_FALSE(ProcessLauncher::start(dir.path().toStdString(), "no-such-program", "", pipe->write));
}

TEST(ProcessTable, MatchesExactBaseNameOfLongNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = uniqueName("sleeper");
    // The copy sleeps for 30 seconds, long enough to stay alive through the lookups and be ended
    // by terminate instead.
    copyProgram(dir, "/bin/sleep", name);
    auto pipe = OutputPipe::create();
    auto handle = ProcessLauncher::start(dir.path().toStdString(), name, "30", pipe->write);
    ASSERT_TRUE(handle);

    EXPECT_EQ(ProcessTable::imageName(handle->id()), name);
    larkvale::test::expectListedOnce(name, handle->id());
    // A prefix, a longer name or another letter case is not a match.
    for (const std::string &other : {name.substr(0, 15), name + "x", std::string("LARKVALE") + name.substr(8)})
        EXPECT_FALSE(ProcessHandle::open(handle->id(), other)) << other;

    // Removing the file leaves the running program its name.
    fs::remove(fs::path(dir.path().toStdString()) / name);
    // Linux adds " (deleted)" to the exe link of a program whose file is gone, and that suffix
    // must not show up in the name.
    EXPECT_EQ(ProcessTable::imageName(handle->id()), name);

    // A second handle to the same child, found by id and name. Ending the process through it has
    // to release a wait on the first handle as well.
    auto adopted = ProcessHandle::open(handle->id(), name);
    ASSERT_TRUE(adopted);
    EXPECT_TRUE(adopted->ownChild());
    adopted->terminate();
    EXPECT_EQ(ProcessHandle::waitAny(std::array{handle}), 0u);
    EXPECT_TRUE(handle->hasEnded());
    EXPECT_TRUE(goneSoon(handle->id()));
    // Asked only once the process is gone, since until it is reaped the id still belongs to it.
    EXPECT_EQ(ProcessTable::imageName(handle->id()), ProcessTable::kUnknownName);
}

TEST(ProcessHandle, AChildWhoseNameImitatesTheFieldsAfterItOnANewLineIsStillOurs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The kernel shows the command name raw in /proc/<id>/stat: this one ends its line with a state and a parent.
    const std::string name = "z) S 1 \nsleep";
    copyProgram(dir, "/bin/sleep", name);
    auto pipe = OutputPipe::create();
    auto handle = ProcessLauncher::start(dir.path().toStdString(), name, "30", pipe->write);
    ASSERT_TRUE(handle);

    auto adopted = ProcessHandle::open(handle->id(), name);
    ASSERT_TRUE(adopted);
    // A stat line reads: id, name in parentheses, state, parent. Cut at the first closing
    // parenthesis, this one would give state S and parent 1, so the child would look like someone
    // else's. The name has 13 bytes, so the kernel keeps it whole, line break included.
    EXPECT_TRUE(adopted->ownChild());
    adopted->terminate();
    EXPECT_EQ(ProcessHandle::waitAny(std::array{adopted}), 0u);
    EXPECT_TRUE(goneSoon(handle->id())) << "our ended child was not reaped";
}

TEST(ProcessHandle, WaitAnyEndsAtOnceForMissingHandleAndOnFirstEnded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = uniqueName("waiter");
    copyProgram(dir, "/bin/sleep", name);
    auto pipe = OutputPipe::create();
    auto longer = ProcessLauncher::start(dir.path().toStdString(), name, "30", pipe->write);
    auto shorter = ProcessLauncher::start(dir.path().toStdString(), name, "0.3", pipe->write);
    ASSERT_TRUE(longer && shorter);

    // A missing handle counts as ended, so its index 1 comes back at once although the process at
    // index 0 still runs. The array type is spelled out because it cannot be deduced from a
    // nullptr.
    EXPECT_EQ(ProcessHandle::waitAny(std::array<std::shared_ptr<ProcessHandle>, 2>{longer, nullptr}), 1u);
    EXPECT_FALSE(longer->hasEnded());

    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ProcessHandle::waitAny(std::array{longer, shorter}), 1u);
    const auto waited = std::chrono::steady_clock::now() - t0;
    // The 0.3 second sleep began before t0, so less than that may be left. The lower bound of 150
    // ms allows for it, and the upper one stays well below the 30 seconds of the other child.
    EXPECT_GT(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_FALSE(processExists(shorter->id())) << "the ended child was not reaped";

    // A process ended by force from another thread releases the waiter; ending it again is ignored.
    std::thread killer([longer] {
        // The delay gives the main thread time to enter waitAny, so that the kill meets a wait
        // already in progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        longer->terminate();
    });
    EXPECT_EQ(ProcessHandle::waitAny(std::array{longer}), 0u);
    killer.join();
    longer->terminate();
    EXPECT_TRUE(longer->hasEnded());
    EXPECT_TRUE(goneSoon(longer->id()));
}

TEST(ProcessHandle, ReleasedWhileRunningIsStillReapedWhenItEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = uniqueName("orphan");
    copyProgram(dir, "/bin/sleep", name);
    auto pipe = OutputPipe::create();
    ProcessSlot slot;
    slot.store(ProcessLauncher::start(dir.path().toStdString(), name, "0.2", pipe->write));
    ASSERT_TRUE(slot.load());
    // Only the number is kept. Holding the handle itself would keep it alive past the release
    // below.
    const auto id = slot.load()->id();
    // Clears the slot while the 0.2 second sleep is normally still running, leaving no handle in
    // the test to wait on the child.
    slot.store(nullptr);

    EXPECT_TRUE(goneSoon(id)) << "a released child lingers as a zombie";
}

TEST(ProcessTable, OwnProcessIsListedUnderItsName)
{
    const auto all = ProcessTable::list();
    ASSERT_TRUE(all);
    const auto self = std::find_if(all->begin(), all->end(), [](const auto &e) { return e.id == ::getpid(); });
    ASSERT_NE(self, all->end());
    // The name comes from the exe link, which is not cut to 15 bytes, so a shortened name in the
    // list would fail here.
    EXPECT_EQ(self->name, fs::read_symlink("/proc/self/exe").filename().string());
}
