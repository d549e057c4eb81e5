#pragma once
// The host's VPN plug-in: answers the tunnel method channel, owns the tunnel status and streams its changes.

#include "host/tunnel/link_status.h"
#include "host/tunnel/tunnel_supervisor.h"
#include "host/tunnel/vpn_status_stream_handler.h"
#include "platform/engine/bridge_names.h"
#include "platform/engine/event_channel.h"
#include "platform/engine/method_channel.h"
#include "platform/engine/plugin.h"
#include "platform/engine/plugin_registrar.h"

#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace larkvale::host {

class VPNApiPlugin : public engine::Plugin, public StatusSink {
public:
    static constexpr const char *kMethodChannel = engine::kVpnMethodChannel;
    static constexpr const char *kEventChannel = engine::kVpnStatusChannel;

    // What the plug-in acts on; tests swap the parts that would end the process or open a browser.
    struct Environment {
        TunnelSupervisor *supervisor = &g_vpnApi;
        // Ends the process with the code; does not return in the host.
        std::function<void(int)> exitProcess = defaultExit;
        std::function<bool(const QUrl &)> openUrl = defaultOpenUrl;

        static void defaultExit(int code);
        static bool defaultOpenUrl(const QUrl &url);
    };

    // Creates the plug-in on the registrar's messenger; the registrar owns it from then on.
    static void registerWithRegistrar(engine::PluginRegistrar *registrar);
    static VPNApiPlugin *registerWithRegistrar(engine::PluginRegistrar *registrar, Environment environment);

    VPNApiPlugin(engine::PluginRegistrar *registrar, std::unique_ptr<engine::MethodChannel> channel,
                 Environment environment);
    ~VPNApiPlugin() override;

    // Any thread (the worker sequences): stores the status, sends it to a listener, writes the console line.
    void changeStatus(LinkStatus status) override;
    LinkStatus currentStatus() const { return static_cast<LinkStatus>(status.load()); }

private:
    void handleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);
    void startStartupCheck();
    // False when no thread could be started.
    static bool startWorker(std::function<void()> work);

    std::unique_ptr<engine::MethodChannel> m_channel;
    std::unique_ptr<engine::EventChannel> m_eventChannel;
    VpnStatusStreamHandler *m_streamHandler = nullptr;
    std::atomic<std::int32_t> status{0};
    Environment m_environment;
};

} // namespace larkvale::host
