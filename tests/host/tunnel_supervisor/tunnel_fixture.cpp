#include "tests/host/tunnel_supervisor/tunnel_fixture.h"

#include "platform/os/executable_path.h"
#include "platform/os/process_handle.h"
#include "platform/os/process_table.h"
#include "tests/common/system_access.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace larkvale::test {

namespace fs = std::filesystem;

void RecordingSink::changeStatus(host::LinkStatus status)
{
    {
        std::lock_guard lock(m_mutex);
        // The time is taken under the lock, so entries stand in time order even when two threads
        // announce at once.
        m_entries.push_back({status, Clock::now()});
    }
    // Notified after the lock is released, so a woken waiter need not block on the mutex again.
    m_changed.notify_all();
}

std::vector<host::LinkStatus> RecordingSink::statuses() const
{
    std::lock_guard lock(m_mutex);
    std::vector<host::LinkStatus> out;
    for (const auto &e : m_entries)
        out.push_back(e.status);
    return out;
}

std::vector<RecordingSink::Entry> RecordingSink::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

bool RecordingSink::waitForCount(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // The count is looked at before waiting, so announcements that came earlier are not missed.
    return m_changed.wait_for(lock, timeout, [&] { return m_entries.size() >= count; });
}

ScopedEnv::ScopedEnv(const char *name, const std::string &value) : m_name(name)
{
    setEnv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    unsetEnv(m_name.c_str());
}

void TunnelTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // Stand-ins left by anything else on this machine would be adopted by the supervisor under test.
    ASSERT_TRUE(killAllStandins());
    m_supervisor.setDirectory(dir());
    // Short pauses instead of the product's half second and two seconds keep the tests quick.
    m_supervisor.setTiming({std::chrono::milliseconds(100), std::chrono::milliseconds(300)});
}

void TunnelTest::TearDown()
{
    EXPECT_TRUE(killAllStandins()) << "stand-in programs were left running";
}

void TunnelTest::installStandins(bool proxy, bool tunnel)
{
    // The test binary lies in <build>/tests/bin when the variable did not reach us.
    const char *env = std::getenv("LARKVALE_BUILD_DIR");
    // An empty variable counts as unset.
    const fs::path build =
        env && *env ? fs::path(env) : fs::path(os::ExecutablePath::directory()).parent_path().parent_path();
    for (const auto &[wanted, program] :
         {std::pair{proxy, &m_supervisor.proxy}, std::pair{tunnel, &m_supervisor.tunnel}}) {
        if (!wanted)
            continue;
        const fs::path from = build / program->name;
        ASSERT_TRUE(fs::exists(from)) << from;
        fs::copy_file(from, fs::path(dir()) / program->name, fs::copy_options::overwrite_existing);
    }
}

int TunnelTest::countRunning(const std::string &name)
{
    int count = 0;
    // A listing that fails counts as an empty one.
    for (const auto &e : os::ProcessTable::list().value_or(std::vector<os::ProcessEntry>{}))
        count += e.name == name ? 1 : 0;
    return count;
}

bool TunnelTest::killAllStandins()
{
    // By the supervisor's own program names, which carry the platform's executable suffix.
    const host::TunnelSupervisor names;
    // Each pass lists the processes anew, since a terminated program may stay listed for a moment.
    // Success takes a pass that finds none, so a pass that ended something is followed by another.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        int left = 0;
        for (const auto &e : os::ProcessTable::list().value_or(std::vector<os::ProcessEntry>{})) {
            if (e.name != names.proxy.name && e.name != names.tunnel.name)
                continue;
            // Counted before the attempt to open it, so a process that cannot be opened still
            // holds back success.
            ++left;
            if (auto h = os::ProcessHandle::open(e.id, e.name))
                h->terminate();
        }
        if (left == 0)
            return true;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

double secondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

} // namespace larkvale::test
