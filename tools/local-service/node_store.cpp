/*
 * Keeps a fixed set of demo nodes and describes them as JSON for a client. The constructor fills
 * the list and starts one probe endpoint per node, its kind chosen by protoType; nodeJson later
 * reads the port from that running endpoint. The JSON also links to icons and rule files, whose
 * names and contents come from files() and which seedNodeDemo puts on the service before it
 * creates the store. Tunnel servers are separate from the probes and are requested through
 * vpnConfig. The parameter encryption is static and uses none of this state.
 */
#include "node_store.h"

#include "local_service.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace larkvale::localservice {

namespace {

std::string envOr(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    // A variable that is set but empty counts as unset and gives the fallback.
    return v && *v ? v : fallback;
}

std::string base64(const std::string &bytes)
{
    // Every started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock also writes a
    // closing NUL, hence the extra byte. For 16 bytes that is 4 * 6 + 1 = 25; the call returns 24,
    // and the resize below cuts the NUL off.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                  reinterpret_cast<const unsigned char *>(bytes.data()), int(bytes.size()));
    out.resize(std::size_t(n));
    return out;
}

// A small flag: three horizontal bands.
std::string flagSvg(const char *top, const char *middle, const char *bottom)
{
    // The top colour fills the whole flag and the other two bands are painted over its lower
    // parts, so the rounded thirds leave no gap. The order of the rectangles therefore matters.
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\" viewBox=\"0 0 3 2\">") +
           "<rect width=\"3\" height=\"2\" fill=\"" + top +
           "\"/><rect y=\"0.667\" width=\"3\" height=\"0.667\" fill=\"" + middle +
           "\"/><rect y=\"1.333\" width=\"3\" height=\"0.667\" fill=\"" + bottom + "\"/></svg>";
}

std::string modeSvg(const char *colour)
{
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">") +
           "<circle cx=\"12\" cy=\"12\" r=\"10\" fill=\"" + colour + "\"/></svg>";
}

// Checksums are the zlib CRC-32 of the texts below, in lower-case hex; the tests recompute them.
const char *const kGlobalAcl = "# Global: every connection goes through the tunnel.\n[proxy_all]\n";
// Sent as it stands by groupJson, never computed at run time, so a change to the rule text, even
// to a line break, needs a new value here.
const char *const kGlobalCrc = "8f6d6b9d";
const char *const kSmartAcl = "# Smart: local and private addresses go direct, the rest through the tunnel.\n"
                              "[proxy_all]\n\n[bypass_list]\n127.0.0.0/8\n10.0.0.0/8\n172.16.0.0/12\n192.168.0.0/16\n"
                              "169.254.0.0/16\n::1/128\nfc00::/7\nfe80::/10\n"
                              "(^|\\.)localhost$\n(^|\\.)local$\n(^|\\.)lan$\n";
const char *const kSmartCrc = "12fa7a7e";

} // namespace

NodeStore::NodeStore()
    : m_nodes{
          {1, "东京", "Tokyo", "jp", 0, 1, 1, {30, false}, {"aes-256-gcm", "demo-node-1", "plain"}},
          {2, "新加坡", "Singapore", "sg", 0, 1, 1, {120, false}, {"chacha20-ietf-poly1305", "demo-node-2", "plain"}},
          {3,
           "法兰克福",
           "Frankfurt",
           "de",
           1,
           2,
           1,
           {150, false},
           {"chacha20-ietf-poly1305", "demo-node-3", "plain", true}},
          {4, "洛杉矶", "Los Angeles", "us", 1, 1, 2, {400, false}, {"aes-256-gcm", "demo-node-4", "http_simple"}},
          {5, "伦敦", "London", "gb", 2, 2, 1, {60, false}, {"aes-256-gcm", "demo-node-5", "plain", true}},
          {6, "首尔", "Seoul", "kr", 2, 1, 2, {0, true}, {"aes-128-gcm", "demo-node-6", "tls1.2_ticket_auth"}},
      }
{
    for (const auto &n : m_nodes) {
        // Each node lands in exactly one of the two maps. Nodes 3 and 5 have protoType 2 and get a
        // TLS probe, the others a UDP one. nodeJson repeats this test to pick the map, so the two
        // must agree.
        if (n.protoType == 2)
            m_tls[n.id] = std::make_unique<TlsProbe>(n.probe);
        else
            m_udp[n.id] = std::make_unique<UdpEchoProbe>(n.probe);
    }
}

std::string NodeStore::tunnelKey()
{
    return envOr("LARKVALE_TUNNEL_KEY", "4f1a6e09d2c85b73e0a94d16f8c25b0e");
}

std::string NodeStore::tunnelIv()
{
    return envOr("LARKVALE_TUNNEL_IV", "9c3e71b5a0d84f26");
}

std::string NodeStore::encryptTunnelParameters(const std::string &plain, const std::string &key, const std::string &iv)
{
    // The characters are used directly as key bytes, with no hex decoding: 32 of them make the
    // 256-bit key and 16 the CBC block-sized IV.
    if (key.size() != 32 || iv.size() != 16)
        throw std::invalid_argument("tunnel key must be 32 characters and IV 16");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // CBC padding adds 1 to 16 bytes, so the ciphertext is longer than the text; one maximum block
    // of extra room covers that.
    std::string cipher(plain.size() + EVP_MAX_BLOCK_LENGTH, '\0');
    int n = 0;
    int last = 0;
    auto *out = reinterpret_cast<unsigned char *>(cipher.data());
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.data()),
                           reinterpret_cast<const unsigned char *>(iv.data())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &n, reinterpret_cast<const unsigned char *>(plain.data()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + n, &last) != 1)
        throw std::runtime_error("tunnel parameters: encryption failed");
    cipher.resize(std::size_t(n + last));
    // Two rounds of encoding: 20 bytes of text pad to 32 bytes of ciphertext, which become 44
    // characters and then 60. Even an empty text gives one full padding block, so the result is
    // not empty.
    return base64(base64(cipher));
}

// The pointer refers to the store's own list, which is filled once in the constructor; it must not
// outlive the store. An unknown id gives nullptr.
const DemoNode *NodeStore::find(int id) const
{
    for (const auto &n : m_nodes) {
        if (n.id == id)
            return &n;
    }
    return nullptr;
}

// Gives nullptr for an unknown id and also for a node that has a TLS probe. The store keeps
// ownership of the endpoint.
UdpEchoProbe *NodeStore::udpProbe(int id)
{
    const auto it = m_udp.find(id);
    return it == m_udp.end() ? nullptr : it->second.get();
}

TlsProbe *NodeStore::tlsProbe(int id)
{
    const auto it = m_tls.find(id);
    return it == m_tls.end() ? nullptr : it->second.get();
}

Json NodeStore::groupJson(int groupId, const std::string &iconBase) const
{
    auto mode = [&](const char *id, int type, const char *cn, const char *en, const char *descCn, const char *descEn) {
        // The icon link is built from the mode id, so "smart" needs an entry mode_smart.svg in
        // files().
        return Json{{"id", id},         {"type", type},  {"icon", iconBase + "/files/mode_" + id + ".svg"},
                    {"name_cn", cn},    {"name_en", en}, {"desc_cn", descCn},
                    {"desc_en", descEn}};
    };
    Json smart{{"mode", mode("smart", 1, "智能模式", "Smart", "国内网站直连，其他走代理",
                             "Local sites direct, the rest via the tunnel")},
               {"file_name", "smart.acl"},
               {"url", iconBase + "/files/smart.acl"},
               {"crc32", kSmartCrc}};
    Json global{{"mode", mode("global", 2, "全局模式", "Global", "所有流量走代理", "Everything via the tunnel")},
                {"file_name", "global.acl"},
                {"url", iconBase + "/files/global.acl"},
                {"crc32", kGlobalCrc}};
    // Group 2 offers one mode only.
    Json list = groupId == 2 ? Json::array({global}) : Json::array({smart, global});
    return Json{{"group_id", groupId}, {"acl_config", list}};
}

Json NodeStore::nodeJson(const DemoNode &n, const std::string &iconBase) const
{
    // at() throws if the node has no endpoint in the map its protoType points to, instead of
    // sending a made-up port.
    const int port = n.protoType == 2 ? m_tls.at(n.id)->port() : m_udp.at(n.id)->port();
    return Json{{"node_id", n.id},
                {"node_name_cn", n.nameCn},
                {"node_name_en", n.nameEn},
                {"hostname", "127.0.0.1"},
                {"speed_port", std::to_string(port)},
                {"node_icon", iconBase + "/files/flag_" + n.flag + ".svg"},
                {"node_type", n.type},
                {"proto_type", n.protoType},
                {"acl_group", groupJson(n.groupId, iconBase)}};
}

Json NodeStore::nodeList(const std::string &iconBase) const
{
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    Json out = Json::array();
    for (const auto &n : m_nodes)
        out.push_back(nodeJson(n, iconBase));
    return out;
}

Json NodeStore::defaultNode(const std::string &iconBase) const
{
    for (const auto &n : m_nodes) {
        // Stops at the first match in list order, which is node 1, although node 2 is free as
        // well. The answer stays an array, with one entry or none.
        if (n.type == 0)
            return Json::array({nodeJson(n, iconBase)});
    }
    return Json::array();
}

Json NodeStore::vpnConfig(const DemoNode &n, const TestCertificates &certificates)
{
    // This port belongs to the node's tunnel server and differs in purpose from speed_port, which
    // is the probe's. It is sent as a number here, while nodeJson sends its port as text.
    const int port = m_servers.ensure(n.id, n.tunnel, certificates);
    Json c{{"hostname", "127.0.0.1"},   {"port", port},         {"password", n.tunnel.password},
           {"method", n.tunnel.method}, {"protocol", "origin"}, {"obfs", n.tunnel.obfs}};
    // Without TLS the whole settings object is left out; it is not sent with enable set to false.
    if (n.tunnel.overTls)
        c["over_tls_settings"] =
            Json{{"enable", true}, {"server_domain", NodeServers::kOverTlsDomain}, {"path", "/chat/"}};
    return c;
}

std::vector<std::pair<std::string, std::string>> NodeStore::files()
{
    // The names must match the links built in nodeJson and groupJson: a node with flag "jp" points
    // to flag_jp.svg. A node with a new flag needs an entry here too.
    return {{"flag_jp.svg", flagSvg("#ffffff", "#bc002d", "#ffffff")},
            {"flag_sg.svg", flagSvg("#ef3340", "#ffffff", "#ffffff")},
            {"flag_de.svg", flagSvg("#000000", "#dd0000", "#ffce00")},
            {"flag_us.svg", flagSvg("#b22234", "#ffffff", "#3c3b6e")},
            {"flag_gb.svg", flagSvg("#012169", "#c8102e", "#012169")},
            {"flag_kr.svg", flagSvg("#ffffff", "#cd2e3a", "#0047a0")},
            {"mode_smart.svg", modeSvg("#5699FB")},
            {"mode_global.svg", modeSvg("#5078DB")},
            {"smart.acl", kSmartAcl},
            {"global.acl", kGlobalAcl}};
}

void seedNodeDemo(LocalService &service)
{
    for (auto &[name, content] : NodeStore::files())
        service.putFile(name, content);
    // Asking for the area creates the store on first use, and its constructor starts the probes.
    service.withLock([](LocalService &s) { s.area<NodeStore>(); });
}

} // namespace larkvale::localservice
