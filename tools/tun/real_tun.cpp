#include "tools/tun/real_tun.h"

#include "tools/tun/adapter_plan.h"
#include "tools/tun/restore.h"
#include "tools/tun/system_command.h"
#include "tools/tun/transparent.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace larkvale::tun {

using proxy::Address;
using proxy::Fd;

namespace {

// Debian's lark-tun runs as ours; the marker the host waits for.
constexpr const char *kReady = "NOTICE(tun2socks): entering event loop\n";
constexpr const char *kDefaultResolver = "1.1.1.1";

void say(const std::string &text)
{
    std::string_view rest(text);
    while (!rest.empty()) {
        const ssize_t n = ::write(1, rest.data(), rest.size());
        if (n <= 0)
            return;
        rest.remove_prefix(std::size_t(n));
    }
}

// The TUN device; not persistent, so the kernel removes it, and the routes through it, when we end.
Fd openDevice(std::string &name, std::string &error, bool &noRights)
{
    Fd fd(::open("/dev/net/tun", O_RDWR | O_CLOEXEC));
    if (!fd) {
        noRights = errno == EPERM || errno == EACCES || errno == ENOENT;
        error = std::string("/dev/net/tun: ") + std::strerror(errno);
        return {};
    }
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (::ioctl(fd.get(), TUNSETIFF, &request) != 0) {
        noRights = errno == EPERM || errno == EACCES;
        error = "cannot create the adapter " + name + ": " + std::strerror(errno);
        return {};
    }
    name = request.ifr_name;
    return fd;
}

[[noreturn]] void proxyOnly(const std::string &why)
{
    say("NOTICE(tun2socks): proxy only: " + why + "\n");
    say(kReady);
    // Nothing to undo: any signal that ends a program ends this one.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
    for (;;)
        ::pause();
}

// Ends before the ready text, undoing what this run had begun (only a run that holds the lock may).
[[noreturn]] void fail(const std::string &why, bool undo = true)
{
    say("lark-tun: " + why + "\n");
    if (undo)
        removeLeftovers();
    std::_Exit(1);
}

// Anything routed into the device that is neither TCP nor UDP over IPv4 ends here, unsent.
void swallow(int device)
{
    std::array<char, 65536> packet;
    for (;;) {
        if (::read(device, packet.data(), packet.size()) < 0 && errno != EINTR && errno != EAGAIN)
            return;
    }
}

Address endpoint(const std::string &host, std::uint16_t port)
{
    return *Address::numeric(host, port);
}

Address fallbackResolver()
{
    const char *text = std::getenv("LARKVALE_TUN_RESOLVER");
    if (text && *text) {
        if (auto a = Address::numeric(text, 53))
            return *a;
        say(std::string("lark-tun: LARKVALE_TUN_RESOLVER is not an IPv4 address; using ") + kDefaultResolver + "\n");
    }
    return endpoint(kDefaultResolver, 53);
}

} // namespace

void runTun(const TunOptions &options)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (adapterTurnedOff())
        proxyOnly("the whole-machine tunnel is turned off here (LARKVALE_TUN_PROXY_ONLY)");

    // Signals that ask us to end are taken by the main thread, which puts the network back first.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&ending, s);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    std::string name = linuxDeviceName(options.device);
    std::string error;
    bool noRights = false;
    // Tried before anything else: without the rights to create the adapter there is nothing to change or wait for.
    // The trial device goes again when it is closed.
    {
        std::string trial = name;
        Fd probe = openDevice(trial, error, noRights);
        if (!probe && noRights)
            proxyOnly("no administrator rights to create an adapter (" + error + ")");
    }
    const NamespaceLock lock(std::chrono::seconds(5));
    if (!lock.held())
        fail("another lark-tun is running on this network", false);
    removeLeftovers();

    Fd device = openDevice(name, error, noRights);
    if (!device)
        fail(error);

    Transparent transparent({endpoint(options.socksHost, options.socksPort),
                             endpoint(options.socksUdpHost, options.socksUdpPort), fallbackResolver()},
                            say);
    if (!transparent.listen(error))
        fail(error);

    AdapterPlan plan;
    plan.device = name;
    plan.address = options.address;
    plan.prefixLength = options.prefixLength;
    plan.mtu = options.mtu;
    plan.tcpPort = transparent.tcpPort();
    plan.udpPort = transparent.udpPort();
    plan.directNetworks = directNetworksFrom(runTool("ip", {"-4", "-o", "route", "show", "table", "main", "scope",
                                                            "link"})
                                                 .output);

    // A system that cannot route or capture (no ip or nft, a kernel without tproxy) still gets the proxy, and is
    // told plainly that it is only that.
    const auto withoutAdapter = [&device](const std::string &why) {
        removeLeftovers();
        device = Fd();
        proxyOnly(why);
    };
    const auto ip = runTool("ip", {"-4", "-batch", "-"}, ipSetup(plan));
    if (ip.status != 0)
        withoutAdapter("the routes cannot be set up: " + ip.output);
    runTool("ip", {"-6", "-force", "-batch", "-"}, ip6Setup(plan)); // a machine without IPv6 refuses; nothing leaks
    const auto nft = runTool("nft", {"-f", "-"}, nftSetup(plan));
    if (nft.status != 0)
        withoutAdapter("the capture cannot be set up (nftables): " + nft.output);

    transparent.start();
    std::thread([fd = device.get()] { swallow(fd); }).detach();
    say("NOTICE(tun2socks): adapter " + name + " " + options.address + "/" + std::to_string(options.prefixLength) +
        " carries this machine's traffic to SOCKS " + options.socksHost + ":" + std::to_string(options.socksPort) +
        "\n");
    say(kReady);

    int signal = 0;
    while (sigwait(&ending, &signal) != 0) {
    }
    say("NOTICE(tun2socks): ending on signal " + std::to_string(signal) + "\n");
    removeLeftovers();
    std::_Exit(0);
}

} // namespace larkvale::tun
