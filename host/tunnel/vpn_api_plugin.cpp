#include "host/tunnel/vpn_api_plugin.h"

#include "host/tunnel/host_console.h"
#include "host/tunnel/time_zone.h"
#include "platform/os/free_memory.h"

#include <QDesktopServices>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace larkvale::host {

namespace {
std::string consoleLine(std::string_view prefix, std::string_view text)
{
    std::string line;
    line.reserve(prefix.size() + text.size() + 1);
    line.append(prefix).append(text).append("\n");
    return line;
}
} // namespace

void VPNApiPlugin::Environment::defaultExit(int code)
{
    // Ends at once, as the system's process exit does: detached worker sequences may still be running, so no
    // static destructors run under them.
    std::fflush(nullptr);
    std::_Exit(code);
}

bool VPNApiPlugin::Environment::defaultOpenUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void VPNApiPlugin::registerWithRegistrar(engine::PluginRegistrar *registrar)
{
    registerWithRegistrar(registrar, Environment());
}

VPNApiPlugin *VPNApiPlugin::registerWithRegistrar(engine::PluginRegistrar *registrar, Environment environment)
{
    auto channel = std::make_unique<engine::MethodChannel>(registrar->messenger(), QString::fromLatin1(kMethodChannel));
    auto plugin = std::make_unique<VPNApiPlugin>(registrar, std::move(channel), std::move(environment));
    VPNApiPlugin *raw = plugin.get();

    raw->m_channel->setMethodCallHandler(
        [raw](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
            raw->handleMethodCall(call, std::move(result));
        });

    raw->m_eventChannel =
        std::make_unique<engine::EventChannel>(registrar->messenger(), QString::fromLatin1(kEventChannel));
    auto handler = std::make_unique<VpnStatusStreamHandler>();
    raw->m_streamHandler = handler.get();
    raw->m_eventChannel->setStreamHandler(std::move(handler));

    // Only now: the check may announce, and the stream must exist by then.
    raw->startStartupCheck();
    registrar->addPlugin(std::move(plugin));
    return raw;
}

VPNApiPlugin::VPNApiPlugin(engine::PluginRegistrar *, std::unique_ptr<engine::MethodChannel> channel,
                           Environment environment)
    : m_channel(std::move(channel)), m_environment(std::move(environment))
{
    HostConsole::write("c++ layer call:VPNApiPlugin()\n");
}

VPNApiPlugin::~VPNApiPlugin() = default;

bool VPNApiPlugin::startWorker(std::function<void()> work)
{
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error &e) {
        HostConsole::write(consoleLine("c++ layer cannot start a worker thread: ", e.what()));
        return false;
    }
}

void VPNApiPlugin::startStartupCheck()
{
    TunnelSupervisor *supervisor = m_environment.supervisor;
    startWorker([this, supervisor]() { startupCheck(*this, *supervisor); });
}

void VPNApiPlugin::changeStatus(LinkStatus newStatus)
{
    status.exchange(static_cast<std::int32_t>(newStatus));
    const std::string_view name = linkStatusName(static_cast<LinkStatus>(status.load()));
    m_streamHandler->sendStatus(name);
    HostConsole::write(consoleLine("c++ layer changeStatus:", name));
    // Opening and closing allocate and drop a configuration, programs' pipes and buffers.
    os::releaseFreeMemorySoon();
}

void VPNApiPlugin::handleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    const std::string &method = call.method();
    HostConsole::write(consoleLine("c++ layer call:", method));
    TunnelSupervisor *supervisor = m_environment.supervisor;

    if (method == "status") {
        result->success(engine::EncodableValue(linkStatusName(currentStatus())));
    } else if (method == "scope") {
        // What an opened tunnel protects: the whole machine through the adapter, or only programs that use the
        // SOCKS port.
        result->success(engine::EncodableValue(supervisor->adapterUp() ? "adapter" : "proxy_only"));
    } else if (method == "open") {
        const std::string *config = call.arguments().findString("config");
        if (!config) {
            result->error("bad_arguments", "open needs a map with the string \"config\"");
            return;
        }
        // Only from "closed": a second sequence would watch, and later end, programs it did not start. Taken at
        // once, so an open right behind this one finds it taken before the sequence announces it.
        std::int32_t expected = static_cast<std::int32_t>(LinkStatus::Closed);
        if (!status.compare_exchange_strong(expected, static_cast<std::int32_t>(LinkStatus::Opening))) {
            result->error("busy", "the tunnel is not closed");
            return;
        }
        // The configuration carries the tunnel's secrets: it is never written out.
        HostConsole::write("c++ open vpn:\n");
        std::string copy = *config;
        if (!startWorker([this, copy = std::move(copy), supervisor]() mutable {
                openSequence(*this, std::move(copy), *supervisor);
            })) {
            // No sequence will ever announce: put the status back so the application does not wait forever.
            changeStatus(LinkStatus::Closed);
            result->error("no_worker", "cannot start the open sequence");
            return;
        }
        result->success(engine::EncodableValue("success"));
    } else if (method == "close") {
        const LinkStatus now = currentStatus();
        if (now == LinkStatus::Opened || now == LinkStatus::Opening) {
            if (!startWorker([this, supervisor]() { closeSequence(*this, *supervisor); })) {
                result->error("no_worker", "cannot start the close sequence");
                return;
            }
        }
        result->success(engine::EncodableValue("success"));
    } else if (method == "open_url") {
        const std::string *url = call.arguments().findString("url");
        if (!url) {
            result->error("bad_arguments", "open_url needs a map with the string \"url\"");
            return;
        }
        // Only web pages: a file: address or a scheme the desktop maps to a program is refused.
        const QUrl address(QString::fromStdString(*url), QUrl::StrictMode);
        const QString scheme = address.scheme().toLower();
        if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            address.host().isEmpty()) {
            result->success(engine::EncodableValue(false));
            return;
        }
        m_environment.openUrl(address);
        result->success(engine::EncodableValue(true));
    } else if (method == "get_time_zone") {
        const std::string zone = resolveTimeZone();
        HostConsole::write(consoleLine("get_time_zone:", zone));
        result->success(engine::EncodableValue(zone));
    } else if (method == "exit_app") {
        supervisor->stopAll();
        HostConsole::write("exit_app\n");
        m_environment.exitProcess(0);
    } else {
        result->notImplemented();
    }
}

} // namespace larkvale::host
