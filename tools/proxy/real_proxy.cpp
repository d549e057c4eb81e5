#include "tools/proxy/real_proxy.h"

#include "tools/proxy/acl.h"
#include "tools/proxy/egress.h"
#include "tools/proxy/proxy_settings.h"
#include "tools/proxy/shadowsocks_process.h"
#include "tools/proxy/socks_front.h"
#include "tools/standins/stat_sender.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

namespace larkvale::proxy {

namespace {

// Straight to standard output, unbuffered; a host that stopped reading must not stop us.
void say(const std::string &line)
{
    std::string_view left = line;
    while (!left.empty()) {
        const ssize_t n = ::write(1, left.data(), left.size());
        if (n <= 0)
            return;
        left.remove_prefix(std::size_t(n));
    }
}

std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? v : "";
}

// One datagram a second with the totals since the start.
void sendStatistics(const nlohmann::json &document, const Traffic &traffic)
{
    standins::StatSender stats(document);
    if (!stats.enabled())
        return;
    for (auto next = std::chrono::steady_clock::now();;) {
        next += std::chrono::seconds(1);
        std::this_thread::sleep_until(next);
        stats.report(traffic.sent.load(), traffic.received.load());
    }
}

// A file in the directory of our own executable.
std::string besideUs(const std::string &name)
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? name : (self.parent_path() / name).string();
}

// ss-local says it listens before its plugin does; a first connection must not find the plugin's port closed.
bool pluginReady(const std::string &plugin, const std::string &output)
{
    std::size_t listening = 0;
    for (auto at = output.find("listening at"); at != std::string::npos; at = output.find("listening at", at + 1))
        ++listening;
    if (plugin.empty())
        return listening >= 1;
    if (plugin == "obfs-local")
        return listening >= 2;
    return listening >= 1 && output.find("started") != std::string::npos;
}

[[noreturn]] void fail(int code, const std::string &why)
{
    say("lark-proxy: " + why + "\n");
    std::exit(code);
}

} // namespace

void runProxy(const nlohmann::json &document)
{
    auto parsed = ProxySettings::fromDocument(document, env("LARKVALE_OVER_TLS_CA_FILE"));
    if (auto *why = std::get_if<std::string>(&parsed))
        fail(2, "cannot use config: " + *why);
    const ProxySettings settings = std::get<ProxySettings>(std::move(parsed));

    std::optional<Address> bind;
    if (!settings.bindAddress.empty()) {
        bind = Address::numeric(settings.bindAddress, 0);
        if (!bind)
            fail(2, "cannot use config: the bind address \"" + settings.bindAddress + "\" is not an IP address");
    }

    // Missing rules must not leak traffic: everything then goes through the server.
    Acl acl;
    if (!settings.aclFile.empty()) {
        std::vector<std::string> warnings;
        if (auto loaded = Acl::load(settings.aclFile, &warnings))
            acl = std::move(*loaded);
        else
            say("lark-proxy: cannot read the routing rules " + settings.aclFile +
                "; everything goes through the server\n");
        for (const auto &w : warnings)
            say("lark-proxy: routing rules, " + w + "\n");
    }

    // Stop signals are taken by one thread; every thread started below inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const auto listenAt = Address::numeric(settings.listenAddress, settings.listenPort);
    if (!listenAt)
        fail(2, "cannot use config: the listen address is not an IP address");
    std::string error;
    Fd listener = listenTcp(*listenAt, error);
    if (!listener)
        fail(1, error);

    // ss-local (and obfs-local) bind and mark their sockets to the server themselves, through our preloaded
    // library; the v2ray plugin, a Go program, cannot be preloaded and reaches the server through a relay of ours.
    const std::string shim = besideUs("liblark-proxy-bind.so");
    const bool preload = settings.plugin != "ss-v2ray-plugin" && ::access(shim.c_str(), R_OK) == 0;
    Egress egress(settings.server, settings.serverPort, bind, say);
    if (!preload && !egress.open(error))
        fail(1, "no loopback port for the way to the server: " + error);
    const std::uint16_t ssPort = freeLoopbackPort();
    if (ssPort == 0)
        fail(1, "no free loopback port for ss-local");

    ShadowsocksProcess ssLocal;
    const std::string override = env("LARK_PROXY_SS_LOCAL");
    const std::string program = override.empty() ? "ss-local" : override;
    const bool relayed = !preload;
    const std::string config = relayed ? settings.ssLocalConfig("127.0.0.1", egress.port(), ssPort)
                                       : settings.ssLocalConfig(settings.server, settings.serverPort, ssPort);
    std::vector<std::string> environment;
    if (preload) {
        environment = {"LD_PRELOAD=" + shim};
        if (bind)
            environment.push_back("LARK_PROXY_BIND=" + settings.bindAddress);
    }
    if (!ssLocal.start(program, config, {}, error, ShadowsocksProcess::Output::Pipe, environment))
        fail(1, "cannot start ss-local: " + error);
    if (relayed)
        egress.start();
    std::string output;
    if (!ssLocal.waitReady(std::chrono::seconds(10), output,
                           [&settings](const std::string &out) { return pluginReady(settings.plugin, out); })) {
        ssLocal.terminate();
        fail(1, "ss-local did not start:\n" + output);
    }

    Traffic traffic;
    SocksFront front(acl, ssPort, bind, traffic, say);
    std::thread([&front, &listener] { front.serve(std::move(listener)); }).detach();
    std::thread([&document, &traffic] { sendStatistics(document, traffic); }).detach();
    static std::atomic<bool> stopping{false};
    std::thread([&ssLocal] {
        const int status = ssLocal.drain([](const std::string &line) { say("ss-local: " + line); });
        if (stopping)
            return;
        say("lark-proxy: ss-local ended (status " + std::to_string(status) + ")\n");
        std::_Exit(1);
    }).detach();

    say("listening on " + listenAt->text() + "\n");
    int signal = 0;
    sigwait(&stopSignals, &signal);
    stopping = true;
    ssLocal.stop();
    // Serving threads still use what lives on this stack: end here, without unwinding it.
    std::_Exit(0);
}

} // namespace larkvale::proxy
