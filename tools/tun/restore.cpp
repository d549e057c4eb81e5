/*
 * Clears the adapter's rules, routes and nftables table, guarded by a lock made from a bound
 * abstract socket name. restoreNetwork() takes that lock before it removes anything, so it leaves
 * a running adapter alone.
 */
#include "tools/tun/restore.h"

#include "tools/tun/adapter_plan.h"
#include "tools/tun/system_command.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace larkvale::tun {

NamespaceLock::NamespaceLock(std::chrono::milliseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    static constexpr char kName[] = "larkvale-tun-adapter";
    // The first path byte stays zero, which makes the name abstract. Its length counts, so the
    // terminator is left out: 1 + 20 bytes follow the offset.
    std::memcpy(at.sun_path + 1, kName, sizeof kName - 1);
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + sizeof kName - 1);
    for (;;) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&at), length) == 0)
            return;
        // Saved before close(), which may overwrite errno.
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        // Only a name in use is worth retrying; a zero wait means a single attempt.
        if (error != EADDRINUSE || std::chrono::steady_clock::now() >= until)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

NamespaceLock::~NamespaceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void removeLeftovers()
{
    runTool("ip", {"-4", "-force", "-batch", "-"}, ipRestore());
    runTool("ip", {"-6", "-force", "-batch", "-"}, ipRestore());
    runTool("nft", {"-f", "-"}, nftRestore());
}

bool adapterTurnedOff()
{
    const char *value = std::getenv("LARKVALE_TUN_PROXY_ONLY");
    return value && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
}

void restoreNetwork()
{
    if (adapterTurnedOff())
        return;
    const NamespaceLock lock(std::chrono::milliseconds(0));
    if (lock.held())
        removeLeftovers();
}

} // namespace larkvale::tun
