// What the supervisor adds to bringing the tunnel up: openSequence until "opened", against starting the same two
// programs by hand and reading their first line.

#include "host/tunnel/config_encryption.h"
#include "host/tunnel/tunnel_supervisor.h"
#include "platform/os/process_launcher.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using larkvale::host::LinkStatus;

const std::string kConfig = R"({"server":"203.0.113.5","server_port":443,"stat_address":"127.0.0.1:1090"})";

// A directory with copies of the stand-ins, made once and removed at exit.
struct StandinDir {
    StandinDir()
    {
        // The document names no real server: the proxy plays its stand-in, which is what this bench times.
        ::setenv("LARK_PROXY_MODE", "standin", 0);
        ::setenv("LARKVALE_TUN_PROXY_ONLY", "1", 1); // never the machine's routes
        const char *env = std::getenv("LARKVALE_BUILD_DIR");
        const fs::path build = env ? fs::path(env) : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
        char tmpl[] = "/tmp/larkvale-bench-XXXXXX";
        path = ::mkdtemp(tmpl);
        for (const char *name : {"lark-proxy", "lark-tun"})
            fs::copy_file(build / name, fs::path(path) / name);
    }
    ~StandinDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

const std::string &standinDir()
{
    static const StandinDir dir;
    return dir.path;
}

class OpenedSink : public larkvale::host::StatusSink {
public:
    void changeStatus(LinkStatus status) override
    {
        std::lock_guard lock(m_mutex);
        if (status == LinkStatus::Opened && !m_openedAt) {
            m_openedAt = Clock::now();
            m_changed.notify_all();
        }
    }
    Clock::time_point waitOpened()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_openedAt.has_value(); });
        return *m_openedAt;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Clock::time_point> m_openedAt;
};

void waitEnded(const larkvale::host::TunnelProgram &p)
{
    if (auto h = p.processInfo.load()) {
        while (!h->hasEnded())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void BM_OpenSequenceUntilOpened(benchmark::State &state)
{
    larkvale::host::TunnelSupervisor supervisor;
    supervisor.setDirectory(standinDir());
    std::deque<OpenedSink> sinks; // each sequence announces "closed" 2 s after its programs end
    std::vector<std::thread> sequences;
    for (auto _ : state) {
        OpenedSink &sink = sinks.emplace_back();
        const auto start = Clock::now();
        sequences.emplace_back([&sink, &supervisor] { larkvale::host::openSequence(sink, kConfig, supervisor); });
        const auto opened = sink.waitOpened();
        state.SetIterationTime(std::chrono::duration<double>(opened - start).count());
        supervisor.stopAll();
        // The next open must not find these two still going down.
        waitEnded(supervisor.proxy);
        waitEnded(supervisor.tunnel);
    }
    for (auto &t : sequences)
        t.join();
}

// posix_spawn with the same directory and arguments, then one read until the first line end.
pid_t spawnAndReadFirstLine(const std::string &dir, const char *name, std::vector<std::string> args)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        std::abort();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    args.insert(args.begin(), name);
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const std::string path = dir + "/" + name;
    if (posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    char buf[4096];
    std::string seen;
    while (seen.find('\n') == std::string::npos) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    return pid;
}

void BM_BareSpawnAndFirstLine(benchmark::State &state)
{
    const std::string dir = standinDir();
    larkvale::host::writeEncryptedConfig(kConfig, dir + "/config");
    // The very command lines the supervisor uses, so the two figures compare like with like.
    const larkvale::host::TunnelSupervisor supervisor;
    const auto proxyArgs = larkvale::os::ProcessLauncher::splitCommandLine(supervisor.proxy.arguments);
    const auto tunArgs = larkvale::os::ProcessLauncher::splitCommandLine(supervisor.tunnel.arguments);
    for (auto _ : state) {
        const auto start = Clock::now();
        const pid_t proxy = spawnAndReadFirstLine(dir, "lark-proxy", proxyArgs);
        const pid_t tun = spawnAndReadFirstLine(dir, "lark-tun", tunArgs);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        for (const pid_t pid : {proxy, tun}) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
}

} // namespace

BENCHMARK(BM_OpenSequenceUntilOpened)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_BareSpawnAndFirstLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

BENCHMARK_MAIN();
