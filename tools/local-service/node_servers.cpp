/*
 * Starts one ss-server process per node on a free loopback port and remembers its port and
 * settings. ensure() builds the configuration, and launch() starts the process and waits until the
 * port accepts connections; restart() calls launch() again with the remembered settings. The map
 * of servers is guarded by one mutex, held even while a server starts, so two callers cannot start
 * the same node twice but may wait for each other. Certificate files for TLS nodes live in a
 * temporary directory that the destructor removes.
 */
#include "node_servers.h"

#include "tools/proxy/net.h"
#include "tools/proxy/shadowsocks_process.h"

#include <nlohmann/json.hpp>
#include <openssl/pem.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

namespace larkvale::localservice {

namespace {

// The server (or its plugin, which owns the public port) accepts connections.
bool accepting(int port, std::chrono::milliseconds timeout)
{
    // The steady clock keeps the limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string error;
    while (std::chrono::steady_clock::now() < deadline) {
        if (proxy::connectTcp(proxy::Address::loopback(std::uint16_t(port)), std::nullopt, error))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The write callback must return 1 on success, as OpenSSL's PEM writers do. Permissions are
// narrowed before any content is written, so the private key is never in a file that others can
// read.
template<typename Write> bool writePem(const std::string &path, Write write)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    ::fchmod(fileno(f), 0600);
    const bool ok = write(f) == 1;
    // fclose comes first so the file is closed even after a failed write. Its result counts too,
    // because buffered data may only fail to reach the disk here.
    return std::fclose(f) == 0 && ok;
}

} // namespace

NodeServers::NodeServers() = default;

NodeServers::~NodeServers()
{
    // The processes end before the certificate files they were pointed to are removed. The
    // error_code form of remove_all reports failure without throwing out of the destructor.
    stopAll();
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
}

std::string NodeServers::outboundAddress()
{
    const char *v = std::getenv("LARKVALE_DEMO_NODE_OUTBOUND");
    return v ? v : "";
}

void NodeServers::stopAll()
{
    std::lock_guard lock(m_mutex);
    m_servers.clear(); // each process is asked to end and waited for
}

bool NodeServers::writeCertificates(const TestCertificates &certificates)
{
    // The directory is made once and shared by all TLS nodes.
    if (!m_dir.empty())
        return true;
    std::string pattern = (std::filesystem::temp_directory_path() / "larkvale-nodes-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and it creates
    // the directory for the owner alone.
    if (!::mkdtemp(pattern.data()))
        return false;
    m_dir = pattern;
    return writePem(m_dir + "/cert.pem",
                    [&](FILE *f) { return PEM_write_X509(f, certificates.serverCertificate()); }) &&
           writePem(m_dir + "/key.pem", [&](FILE *f) {
               return PEM_write_PrivateKey(f, certificates.serverKey(), nullptr, nullptr, 0, nullptr, nullptr);
           });
}

int NodeServers::ensure(int nodeId, const NodeTunnel &tunnel, const TestCertificates &certificates)
{
    std::lock_guard lock(m_mutex);
    // Returns the remembered port without looking at the process, so a node ended by stop() keeps
    // its port while it is down.
    if (const auto it = m_servers.find(nodeId); it != m_servers.end())
        return it->second.port;

    const int port = proxy::freeLoopbackPort();
    if (port == 0)
        return 0;
    nlohmann::json config{{"server", "127.0.0.1"},   {"server_port", port},   {"password", tunnel.password},
                          {"method", tunnel.method}, {"mode", "tcp_and_udp"}, {"timeout", 60}};
    // TLS takes precedence over the obfs name. Without TLS, "plain" runs no plugin, a name
    // containing "http" such as "http_simple" gives "obfs=http", and any other name gives
    // "obfs=tls".
    if (tunnel.overTls) {
        if (!writeCertificates(certificates)) {
            std::cerr << "node " << nodeId << ": cannot write the TLS certificate\n";
            return 0;
        }
        config["plugin"] = "ss-v2ray-plugin";
        config["plugin_opts"] = std::string("server;tls;host=") + kOverTlsDomain + ";path=/chat/;cert=" + m_dir +
                                "/cert.pem;key=" + m_dir + "/key.pem";
    } else if (tunnel.obfs != "plain") {
        config["plugin"] = "obfs-server";
        config["plugin_opts"] = tunnel.obfs.find("http") != std::string::npos ? "obfs=http" : "obfs=tls";
    }
    Server server;
    server.port = port;
    server.config = config.dump();
    if (const std::string outbound = outboundAddress(); !outbound.empty())
        server.arguments = {"-b", outbound};
    // Only a server that accepts connections is stored; after a failure the next ensure() tries
    // again with a new port.
    if (!launch(nodeId, server))
        return 0;
    m_servers.emplace(nodeId, std::move(server));
    return port;
}

bool NodeServers::launch(int nodeId, Server &server)
{
    // Assigning the new object destroys any earlier one, while the port and configuration stay as
    // they were.
    server.process = std::make_unique<proxy::ShadowsocksProcess>();
    std::string error;
    if (!server.process->start("ss-server", server.config, server.arguments, error,
                               proxy::ShadowsocksProcess::Output::Discard)) {
        std::cerr << "node " << nodeId << ": cannot start ss-server: " << error << "\n";
        return false;
    }
    if (!accepting(server.port, std::chrono::seconds(10))) {
        std::cerr << "node " << nodeId << ": ss-server does not accept connections\n";
        return false;
    }
    return true;
}

bool NodeServers::stop(int nodeId)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_servers.find(nodeId);
    if (it == m_servers.end())
        return false;
    // Only the process goes; the map entry stays so that restart() can find the old port and
    // settings. stopAll() removes the entries as well.
    it->second.process.reset();
    return true;
}

bool NodeServers::restart(int nodeId)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_servers.find(nodeId);
    // An unknown node gives false without a launch, since the right side runs only when the entry
    // exists.
    return it != m_servers.end() && launch(nodeId, it->second);
}

} // namespace larkvale::localservice
