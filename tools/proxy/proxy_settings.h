#pragma once
// What the proxy takes from the decrypted tunnel document, checked, and the ss-local configuration made from it.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace larkvale::proxy {

struct ProxySettings {
    std::string server;
    std::uint16_t serverPort = 0;
    std::string password;
    std::string method;
    int idleTimeout = 30 * 60; // seconds
    // SIP003 plugin towards the server: empty, "obfs-local" or "ss-v2ray-plugin", with its options.
    std::string plugin;
    std::string pluginOptions;
    std::string listenAddress = "127.0.0.1";
    std::uint16_t listenPort = 1080;
    std::string bindAddress; // empty: the system picks the source address
    std::string aclFile;     // empty: everything goes through the server

    // The settings, or the reason (one line) why the document cannot be used.
    static std::variant<ProxySettings, std::string> fromDocument(const nlohmann::json &document,
                                                                 const std::string &overTlsCaFile = {});

    // ss-local's JSON configuration: it reaches the server at host:port (the server itself, or the proxy's own
    // relay to it on loopback) and serves SOCKS5 (TCP and UDP) on localPort.
    std::string ssLocalConfig(const std::string &host, std::uint16_t port, std::uint16_t localPort) const;
};

// The ciphers ss-local speaks.
bool isSupportedMethod(const std::string &method);

} // namespace larkvale::proxy
