#pragma once
// Shared pieces of the supervisor tests: a recording status sink, a console tap and a directory of stand-ins.

#include "host/tunnel/link_status.h"
#include "host/tunnel/tunnel_supervisor.h"
#include "tests/common/console_tap.h"
#include "tests/common/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace larkvale::test {

using Clock = std::chrono::steady_clock;

// Records every announcement with the time it arrived; safe to call from worker threads.
class RecordingSink : public host::StatusSink {
public:
    struct Entry {
        host::LinkStatus status;
        Clock::time_point at;
    };

    void changeStatus(host::LinkStatus status) override;
    std::vector<host::LinkStatus> statuses() const;
    std::vector<Entry> entries() const;
    // Waits until `count` announcements have arrived; false on time-out.
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Entry> m_entries;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value);
    ~ScopedEnv();

private:
    std::string m_name;
};

// Runs a worker sequence on its own thread; a test that stops early still ends the programs and joins.
class SequenceThread {
public:
    template<typename F>
    SequenceThread(host::TunnelSupervisor &supervisor, F &&run)
        : m_supervisor(supervisor), m_thread(std::forward<F>(run))
    {
    }
    ~SequenceThread()
    {
        if (m_thread.joinable()) {
            m_supervisor.stopAll();
            m_thread.join();
        }
    }
    void join() { m_thread.join(); }

private:
    host::TunnelSupervisor &m_supervisor;
    std::thread m_thread;
};

class TunnelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string dir() const { return m_dir.path(); }
    // Copies the stand-ins of the build into the test's directory (by copy: they must run under their own names).
    void installStandins(bool proxy = true, bool tunnel = true);
    // Ends every process on the machine that runs under a stand-in's name and waits until none is listed.
    static bool killAllStandins();
    static int countRunning(const std::string &name);

    TempDir m_dir;
    host::TunnelSupervisor m_supervisor;
    ConsoleTap m_console;
};

double secondsBetween(Clock::time_point a, Clock::time_point b);

} // namespace larkvale::test
