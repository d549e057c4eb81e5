#pragma once
// The link controller on the host's VPN plug-in over the real channels, with the real programs it starts (the proxy
// with ss-local, the adapter proxy only) in a directory of the test's own.

#include "host/tunnel/tunnel_supervisor.h"
#include "host/tunnel/vpn_api_plugin.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/plugin_registry.h"
#include "platform/os/immortal.h"
#include "tests/app/ui/controller/link/link_fixture.h"
#include "tests/common/console_tap.h"
#include "tests/common/standin_processes.h"
#include "tools/local-service/node_store.h"
#include "tools/local-service/plain_pages.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <filesystem>
#include <set>

namespace larkvale::test {

namespace fs = std::filesystem;

// GET path from the page server through the proxy's SOCKS port; the whole answer, or empty.
inline QByteArray fetchThroughTunnel(quint16 pagesPort, const char *path)
{
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), 1080));
    socket.connectToHost(QStringLiteral("127.0.0.1"), pagesPort);
    if (!spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return {};
    socket.write(QByteArray("GET ") + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    spinUntil(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    return answer + socket.readAll();
}

class HostLinkFixture : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        ASSERT_TRUE(killAllStandins());
        ASSERT_TRUE(m_hostDir.isValid());
        const char *build = std::getenv("LARKVALE_BUILD_DIR");
        ASSERT_TRUE(build);
        // Worker sequences may outlive the test: what they touch is never freed.
        m_supervisor = new host::TunnelSupervisor();
        m_supervisor->setDirectory(m_hostDir.path().toStdString());
        m_supervisor->setTiming({std::chrono::milliseconds(50), std::chrono::milliseconds(100)});
        for (const auto *program : {&m_supervisor->proxy, &m_supervisor->tunnel})
            fs::copy_file(fs::path(build) / program->name, fs::path(m_hostDir.path().toStdString()) / program->name);
        m_pair = new engine::MessengerPair();
        host::VPNApiPlugin::Environment env;
        env.supervisor = m_supervisor;
        env.exitProcess = [](int) {};
        auto *registry = os::immortal(new engine::PluginRegistry(&m_pair->host()));
        host::VPNApiPlugin::registerWithRegistrar(registry->registrarForPlugin(QStringLiteral("VPNPlugin")), env);
        startApp(&m_pair->app());
    }

    // Takes the node's Shadowsocks server down, or brings it back on its old port.
    // A server stopped here comes back when the test ends: the service outlives the test.
    bool nodeServer(int nodeId, bool up)
    {
        if (up)
            m_stoppedServers.erase(nodeId);
        else
            m_stoppedServers.insert(nodeId);
        return s_service->withLock([nodeId, up](localservice::LocalService &s) {
            auto &servers = s.area<localservice::NodeStore>().servers();
            return up ? servers.restart(nodeId) : servers.stop(nodeId);
        });
    }

    void TearDown() override
    {
        LinkFixture::TearDown();
        EXPECT_TRUE(killAllStandins()) << "stand-in programs were left running";
        for (int nodeId : std::set<int>(m_stoppedServers))
            EXPECT_TRUE(nodeServer(nodeId, true)) << "node server " << nodeId << " did not come back";
    }

    std::set<int> m_stoppedServers;
    test::ConsoleTap m_console;
    QTemporaryDir m_hostDir;
    host::TunnelSupervisor *m_supervisor = nullptr;
    engine::MessengerPair *m_pair = nullptr;
};

} // namespace larkvale::test
