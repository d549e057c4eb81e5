/*
 * Turns the decrypted JSON document into checked settings, and those settings into the JSON text
 * that ss-local is started with. The first half checks one field after another and returns at the
 * first unusable one with a one-line reason, so a settings object exists only when all required
 * fields passed. Optional fields with odd values mostly fall back to the struct's defaults
 * instead. The plugin option string is put together during checking and later copied unchanged
 * into the configuration, so values must be screened for separators before they are joined.
 */
#include "tools/proxy/proxy_settings.h"

#include <array>
#include <string_view>

namespace larkvale::proxy {

namespace {

using Json = nlohmann::json;

// Treats a JSON null like a missing key. The returned pointer points into the document, so it is
// valid only while that document lives unchanged.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A missing key, a null and a value of another type all come back as an empty string, which is why
// callers test only for empty.
std::string text(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Plugin options are "key=value;key" lists: a value must not be able to add options of its own.
bool safeOptionValue(const std::string &value)
{
    // A value such as "h;cert=x" is refused because the semicolon would start a second option. The
    // equals sign is refused as well, so a path like "/ws?x=1" does not pass; an empty value does.
    return value.find_first_of(";=\\\n\r") == std::string::npos;
}

} // namespace

bool isSupportedMethod(const std::string &method)
{
    static constexpr std::array<std::string_view, 19> kMethods{"rc4-md5",
                                                               "aes-128-gcm",
                                                               "aes-192-gcm",
                                                               "aes-256-gcm",
                                                               "aes-128-cfb",
                                                               "aes-192-cfb",
                                                               "aes-256-cfb",
                                                               "aes-128-ctr",
                                                               "aes-192-ctr",
                                                               "aes-256-ctr",
                                                               "camellia-128-cfb",
                                                               "camellia-192-cfb",
                                                               "camellia-256-cfb",
                                                               "bf-cfb",
                                                               "chacha20-ietf-poly1305",
                                                               "xchacha20-ietf-poly1305",
                                                               "salsa20",
                                                               "chacha20",
                                                               "chacha20-ietf"};
    for (const auto m : kMethods) {
        // The match is exact and case-sensitive: "AES-256-GCM" is refused, and so is an empty
        // method.
        if (m == method)
            return true;
    }
    return false;
}

std::variant<ProxySettings, std::string> ProxySettings::fromDocument(const Json &document,
                                                                     const std::string &overTlsCaFile)
{
    ProxySettings s;
    const Json *client = member(document, "client_settings");
    if (!client || !client->is_object())
        return std::string("the document has no client_settings");

    s.server = text(*client, "server");
    if (s.server.empty())
        return std::string("the document names no server");
    const Json *port = member(*client, "server_port");
    // The type test comes first because get would throw on a string or an object. The range test
    // keeps the narrowing below exact: 65536 would otherwise become 0.
    if (!port || !port->is_number_integer() || port->get<long long>() < 1 || port->get<long long>() > 65535)
        return std::string("the server port is not a number from 1 to 65535");
    s.serverPort = std::uint16_t(port->get<long long>());

    s.password = text(document, "password");
    if (s.password.empty())
        return std::string("the document has no password");
    s.method = text(document, "method");
    if (!isSupportedMethod(s.method))
        return "the cipher \"" + s.method + "\" is not supported";

    // Only the plain Shadowsocks protocol is spoken; anything else would silently fail at the server.
    const std::string protocol = text(document, "protocol");
    // A document without a protocol is refused too, since it reads as empty.
    if (protocol != "origin")
        return "the protocol \"" + protocol + "\" is not supported (only \"origin\")";

    // In minutes: an idle SSH session or a long poll must outlive it.
    if (const Json *idle = member(document, "idle_timeout");
        idle && idle->is_number_integer() && *idle > 0 && *idle <= 24 * 60)
        s.idleTimeout = idle->get<int>() * 60;

    const std::string obfs = text(document, "obfs");
    const Json *tls = member(document, "over_tls_settings");
    // Only the JSON boolean true switches this on; 1 or "true" leaves it off. The member test must
    // precede the index, as a const object may not be indexed with an absent key.
    const bool overTls = tls && tls->is_object() && member(*tls, "enable") && (*tls)["enable"] == true;
    if (overTls) {
        if (!obfs.empty() && obfs != "plain")
            return "over-TLS cannot be combined with the obfuscation \"" + obfs + "\"";
        const std::string domain = text(*tls, "server_domain");
        std::string path = text(*tls, "path");
        if (domain.empty() || !safeOptionValue(domain) || !safeOptionValue(path))
            return std::string("the over-TLS server domain or path is not usable");
        s.plugin = "ss-v2ray-plugin";
        // Host "h" and path "/ws" give "tls;host=h;path=/ws"; an empty path leaves its option out
        // altogether.
        s.pluginOptions = "tls;host=" + domain + (path.empty() ? "" : ";path=" + path);
        if (!overTlsCaFile.empty()) {
            if (!safeOptionValue(overTlsCaFile))
                return std::string("the over-TLS certificate file name is not usable");
            s.pluginOptions += ";cert=" + overTlsCaFile;
        }
    } else if (!obfs.empty() && obfs != "plain") {
        const bool http = obfs.find("http") != std::string::npos;
        const bool tlsObfs = obfs.find("tls") != std::string::npos;
        // The two flags are equal when the name contains neither word or both, and either way no
        // single mode can be chosen. "http_simple" gives http, while "random_head" is refused.
        if (http == tlsObfs)
            return "the obfuscation \"" + obfs + "\" is not supported";
        // The server name needs this check only here, where it becomes part of the option string
        // as obfs-host.
        if (!safeOptionValue(s.server))
            return std::string("the server name is not usable");
        s.plugin = "obfs-local";
        s.pluginOptions = std::string("obfs=") + (http ? "http" : "tls") + ";obfs-host=" + s.server;
    }

    const std::string listen = text(*client, "listen_address");
    if (!listen.empty())
        s.listenAddress = listen;
    // Unlike a bad server port, a listen port that is missing or out of range is no error: the
    // default 1080 stays.
    if (const Json *lp = member(*client, "listen_port"); lp && lp->is_number_integer() && *lp > 0 && *lp < 65536)
        s.listenPort = std::uint16_t(lp->get<int>());
    // Taken over as plain text; runProxy parses it as a numeric address and ends the process if
    // that fails.
    s.bindAddress = text(*client, "bind_ifaddress");
    s.aclFile = text(*client, "acl_file");
    return s;
}

std::string ProxySettings::ssLocalConfig(const std::string &host, std::uint16_t port, std::uint16_t localPort) const
{
    // The local address is fixed to loopback and does not follow listenAddress, because the
    // proxy's own listener serves that one. Building a JSON object rather than a string leaves the
    // escaping of quotes in the password to the library.
    Json c{{"server", host},          {"server_port", port},   {"local_address", "127.0.0.1"},
           {"local_port", localPort}, {"password", password},  {"method", method},
           {"timeout", idleTimeout},  {"mode", "tcp_and_udp"}, {"no_delay", true}};
    if (!plugin.empty()) {
        c["plugin"] = plugin;
        c["plugin_opts"] = pluginOptions;
    }
    return c.dump();
}

} // namespace larkvale::proxy
