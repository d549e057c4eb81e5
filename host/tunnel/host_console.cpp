/*
 * Passes host text to an optional tap and, when enabled, to stdout, under one mutex so that writes
 * from several threads do not mix.
 */
#include "host/tunnel/host_console.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace larkvale::host {

namespace {
std::atomic<bool> g_enabled{false};
std::mutex g_mutex;
std::function<void(std::string_view)> g_tap;
} // namespace

void HostConsole::setEnabled(bool enabled)
{
    g_enabled = enabled;
}

bool HostConsole::enabled()
{
    return g_enabled;
}

void HostConsole::write(std::string_view text)
{
    std::lock_guard lock(g_mutex);
    // Runs even while output is disabled, and with the mutex held: a tap must not call write or
    // setTap.
    if (g_tap)
        g_tap(text);
    if (g_enabled) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

void HostConsole::setTap(std::function<void(std::string_view)> tap)
{
    std::lock_guard lock(g_mutex);
    g_tap = std::move(tap);
}

} // namespace larkvale::host
