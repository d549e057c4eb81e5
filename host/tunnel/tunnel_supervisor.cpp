#include "host/tunnel/tunnel_supervisor.h"

#include "host/tunnel/config_encryption.h"
#include "host/tunnel/host_console.h"
#include "host/tunnel/host_settings.h"
#include "host/tunnel/ready_scan.h"
#include "platform/os/executable_path.h"
#include "platform/os/output_pipe.h"
#include "platform/os/process_launcher.h"
#include "platform/os/process_table.h"

#ifndef _WIN32
#include "tools/tun/restore.h"

#include <net/if.h>
#endif

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace larkvale::host {

namespace {

#ifdef _WIN32
constexpr const char *kProxyName = "lark-proxy.exe";
constexpr const char *kTunnelName = "lark-tun.exe";
#else
constexpr const char *kProxyName = "lark-proxy";
constexpr const char *kTunnelName = "lark-tun";
#endif

constexpr std::size_t kReadChunk = 4096;
// The adapter the tunnel program is asked to create; a valid interface name on Linux as it stands.
constexpr const char *kAdapterName = "WINTUN";

// Ends the program when its time to get ready runs out; finish() says whether it did.
class ReadyDeadline {
public:
    ReadyDeadline(std::shared_ptr<os::ProcessHandle> handle, std::chrono::milliseconds limit)
        : m_thread([this, handle = std::move(handle), limit] {
              std::unique_lock lock(m_mutex);
              if (m_changed.wait_for(lock, limit, [this] { return m_finished; }))
                  return;
              m_expired = true;
              lock.unlock();
              handle->terminate();
          })
    {
    }
    ReadyDeadline(const ReadyDeadline &) = delete;
    ReadyDeadline &operator=(const ReadyDeadline &) = delete;
    ~ReadyDeadline() { finish(); }

    bool finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_expired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = false;
    bool m_expired = false;
    std::thread m_thread; // last: it starts once the state above exists
};

// Reads until the marker shows or the output ends.
bool waitForMarker(os::PipeEnd &read, const os::ProcessHandle &handle, const std::string &marker)
{
    ReadyScan scan(marker);
    std::array<char, kReadChunk> buffer;
    while (!handle.hasEnded()) {
        const auto n = read.read(buffer.data(), buffer.size());
        if (n <= 0)
            return false;
        const std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
        HostConsole::write(chunk);
        if (scan.feed(chunk))
            return true;
    }
    return false;
}

// The program's later output goes to the console (shown only with -d) and is not kept.
void drainOutput(os::PipeEnd &read)
{
    std::array<char, kReadChunk> buffer;
    for (;;) {
        const auto n = read.read(buffer.data(), buffer.size());
        if (n <= 0)
            return;
        HostConsole::write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
}

void initProgram(TunnelProgram &p, const char *name, const char *arguments, const char *marker)
{
    p.name = name;
    p.arguments = arguments;
    p.readyMarker = marker;
}

} // namespace

TunnelSupervisor g_vpnApi;

TunnelSupervisor::TunnelSupervisor() : m_directory(os::ExecutablePath::directory())
{
    m_timing.readyDeadline = HostSettings::programReadyDeadline();
    initProgram(proxy, kProxyName, " -c config", "listening on");
    initProgram(tunnel, kTunnelName,
                " --netif-ipaddr \"192.0.2.4\" --netif-netmask \"255.255.255.0\" --loglevel \"notice\""
                " --socks-server-addr \"127.0.0.1:1080\" --socks-udp-server-addr \"127.0.0.1:1080\""
                " --tundev \"WINTUN\" --mtu 1500",
                "NOTICE(tun2socks): entering event loop");
}

void TunnelSupervisor::setDirectory(const std::string &dir)
{
    m_directory = dir;
}

std::string TunnelSupervisor::directory() const
{
    return m_directory;
}

int TunnelSupervisor::findRunning()
{
    const auto processes = os::ProcessTable::list();
    if (!processes)
        return 0;
    int count = 0;
    for (TunnelProgram *p : {&proxy, &tunnel}) {
        // Only the program file beside us, run by our user: a copy elsewhere or another user's process carries
        // the same name but is neither our tunnel nor ours to end.
        const std::string path = os::ExecutablePath::filePath(m_directory, p->name);
        bool found = false;
        for (const auto &entry : *processes) {
            if (entry.name != p->name)
                continue;
            // The last match becomes the held handle, as the listing order goes.
            if (auto handle = os::ProcessHandle::openProgram(entry.id, path)) {
                p->processInfo.store(std::move(handle));
                found = true;
            }
        }
        // Programs, not processes: two proxies are not a tunnel.
        count += found ? 1 : 0;
    }
    return count;
}

bool TunnelSupervisor::startProgram(TunnelProgram &program)
{
    auto pipe = os::OutputPipe::create();
    if (!pipe)
        return false;

    auto handle = os::ProcessLauncher::start(m_directory, program.name, program.arguments, pipe->write);
    // Held before the first read, so a close that arrives while we wait for the marker can end it.
    program.processInfo.store(handle);
    if (!handle)
        return false;
    pipe->write.close();

    bool ready = false;
    {
        // A program that never prints its marker would otherwise hold the open, and the status, for ever.
        ReadyDeadline deadline(handle, m_timing.readyDeadline);
        ready = waitForMarker(pipe->read, *handle, program.readyMarker);
        if (deadline.finish()) {
            HostConsole::write(program.name + " not ready in time\n");
            ready = false;
        }
    }
    if (!ready) {
        handle->hasEnded(); // collects a child that ended before its marker
        return false;
    }
    HostConsole::write(program.name + " Startup completed \n");
    // Read on until the program ends: it must never write into a closed pipe (SIGPIPE) or a full one (blocked).
    std::thread([read = std::move(pipe->read)]() mutable { drainOutput(read); }).detach();
    return true;
}

bool TunnelSupervisor::open()
{
    if (findRunning() < 2) {
        stopAll();
        startProgram(proxy);
        startProgram(tunnel);
    }
    const bool up = proxy.processInfo.load() && tunnel.processInfo.load();
    HostConsole::write(up ? "vpn opened\n" : "vpn open failed\n");
    return up;
}

bool TunnelSupervisor::openWithConfig(const std::string &config)
{
    if (!writeEncryptedConfig(config, os::ExecutablePath::filePath(m_directory, "config"))) {
        // Programs still up from before would go on with the old file: end them too.
        findRunning();
        stopAll();
        HostConsole::write("vpn open failed\n");
        return false;
    }
    return open();
}

void TunnelSupervisor::watch()
{
    const std::array<std::shared_ptr<os::ProcessHandle>, 2> held{proxy.processInfo.load(), tunnel.processInfo.load()};
    os::ProcessHandle::waitAny(held);
    stopAll();
    if (held[1]) {
        // The adapter's routes go with the program; the rules it leaves are removed once it has really ended.
        os::ProcessHandle::waitAny(std::span(&held[1], 1));
        restoreNetwork();
    }
    HostConsole::write("vpn closed\n");
}

bool TunnelSupervisor::adapterUp() const
{
#ifdef _WIN32
    return true;
#else
    return ::if_nametoindex(kAdapterName) != 0;
#endif
}

void TunnelSupervisor::restoreNetwork()
{
#ifndef _WIN32
    // In this process: a program of the tunnel's name, however briefly it ran, could be taken for the tunnel.
    tun::restoreNetwork();
#endif
}

void TunnelSupervisor::stopAll()
{
    // The handles held at this moment: a program that an open sequence starts right after (the tunnel, once a
    // close has ended the proxy it was waiting for) belongs to that sequence's watch.
    const std::array<std::shared_ptr<os::ProcessHandle>, 2> held{proxy.processInfo.load(), tunnel.processInfo.load()};
    for (const auto &handle : held) {
        if (handle)
            handle->terminate();
    }
}

bool TunnelSupervisor::isRunning()
{
    return findRunning() == 2;
}

void openSequence(StatusSink &sink, std::string config, TunnelSupervisor &supervisor)
{
    sink.changeStatus(LinkStatus::Opening);
    supervisor.openWithConfig(config);
    // A failed open still goes through "opened": the watch then ends at once and "closed" follows.
    sink.changeStatus(LinkStatus::Opened);
    supervisor.watch();
    std::this_thread::sleep_for(supervisor.timing().closedDelay);
    sink.changeStatus(LinkStatus::Closed);
}

void closeSequence(StatusSink &sink, TunnelSupervisor &supervisor)
{
    sink.changeStatus(LinkStatus::Closing);
    // "closed" comes from the sequence blocked in watch, which wakes when the programs end.
    supervisor.stopAll();
}

void startupCheck(StatusSink &sink, TunnelSupervisor &supervisor)
{
    std::this_thread::sleep_for(supervisor.timing().startupDelay);
    HostConsole::write("c++ layer call:g_vpnApi check status\n");
    if (supervisor.isRunning()) {
        sink.changeStatus(LinkStatus::Opened);
        supervisor.watch();
        std::this_thread::sleep_for(supervisor.timing().closedDelay);
    } else {
        // A tunnel program that was killed with its host left rules behind.
        supervisor.restoreNetwork();
    }
    sink.changeStatus(LinkStatus::Closed);
}

} // namespace larkvale::host
