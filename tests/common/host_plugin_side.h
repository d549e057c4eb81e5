#pragma once
// The host's end of the bridge in-process: the VPN plug-in registered on a messenger pair, for app-side tests.

#include "host/tunnel/tunnel_supervisor.h"
#include "host/tunnel/vpn_api_plugin.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/plugin_registrar.h"

#include <QTemporaryDir>

namespace larkvale::test {

struct HostPluginSide {
    HostPluginSide()
    {
        supervisor.setDirectory(dir.path().toStdString());
        host::VPNApiPlugin::Environment env;
        env.supervisor = &supervisor;
        env.exitProcess = [](int) {};
        plugin = host::VPNApiPlugin::registerWithRegistrar(&registrar, env);
    }
    QTemporaryDir dir;
    host::TunnelSupervisor supervisor;
    engine::MessengerPair pair;
    engine::PluginRegistrar registrar{&pair.host(), QStringLiteral("VPNPlugin")};
    host::VPNApiPlugin *plugin = nullptr;
};

// One per process and never freed, as in the host: the plug-in's start-up check runs on a thread of its own.
inline HostPluginSide &hostPluginSide()
{
    static auto *side = new HostPluginSide();
    return *side;
}

} // namespace larkvale::test
