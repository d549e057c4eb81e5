/*
 * Checks how ProxySettings turns a JSON document into settings, an ss-local configuration and
 * plugin options, or into a reason for refusing it. The tests share one valid base document, and
 * the table-driven ones change it row by row, so that an outcome can be traced to the change.
 * Parsing yields a variant, and each test checks which alternative it holds before reading it.
 */
#include "tools/proxy/proxy_settings.h"

#include <gtest/gtest.h>

using larkvale::proxy::ProxySettings;
using Json = nlohmann::json;

namespace {

// Parsed anew on each call, so a case can edit its copy without touching the next one. It has
// plain obfs and no over_tls_settings, the combination for which no plugin is expected.
Json document()
{
    return Json::parse(R"({"password":"pw","method":"aes-256-gcm","protocol":"origin","protocol_param":"",
        "obfs":"plain","obfs_param":"","udp":"true","idle_timeout":30,"connect_timeout":6,"udp_timeout":6,
        "client_settings":{"server":"198.51.100.4","server_port":8388,"listen_address":"127.0.0.1",
        "listen_port":1080,"bind_ifaddress":"192.0.2.10","acl_file":"/data/smart.acl","log_file":"",
        "stat_address":"127.0.0.1:1090"}})");
}

} // namespace

TEST(ProxySettings, ReadsTheDocumentAndHandsSsLocalTheWayToTheServer)
{
    const auto parsed = ProxySettings::fromDocument(document());
    // The streamed message is evaluated only when the assertion fails, which is when the variant
    // holds the string.
    ASSERT_TRUE(std::holds_alternative<ProxySettings>(parsed)) << std::get<std::string>(parsed);
    const auto &s = std::get<ProxySettings>(parsed);
    EXPECT_EQ(s.server, "198.51.100.4");
    EXPECT_EQ(s.serverPort, 8388);
    EXPECT_EQ(s.bindAddress, "192.0.2.10");
    EXPECT_EQ(s.aclFile, "/data/smart.acl");
    EXPECT_EQ(s.plugin, "");
    const Json local = Json::parse(s.ssLocalConfig("127.0.0.1", 4000, 4001));
    EXPECT_EQ(local["server"], "127.0.0.1");
    EXPECT_EQ(local["server_port"], 4000);
    EXPECT_EQ(local["local_port"], 4001);
    EXPECT_EQ(local["password"], "pw");
    EXPECT_EQ(local["method"], "aes-256-gcm");
    EXPECT_EQ(local["mode"], "tcp_and_udp");
    // The document's idle_timeout of 30 is expected as 1800, a conversion from minutes to seconds.
    EXPECT_EQ(local["timeout"], 30 * 60);
    // Without a plugin the key has to be absent, not present with an empty value.
    EXPECT_FALSE(local.contains("plugin"));
}

TEST(ProxySettings, ObfuscationAndOverTlsChooseTheirPlugin)
{
    // A null overTls leaves the section out. The row with enable set to false shows that a
    // filled-in domain and path alone select no plugin.
    const struct {
        const char *obfs;
        Json overTls;
        const char *plugin;
        const char *options;
    } cases[] = {
        {"http_simple", nullptr, "obfs-local", "obfs=http;obfs-host=198.51.100.4"},
        {"http_post", nullptr, "obfs-local", "obfs=http;obfs-host=198.51.100.4"},
        {"tls1.2_ticket_auth", nullptr, "obfs-local", "obfs=tls;obfs-host=198.51.100.4"},
        {"plain", Json{{"enable", false}, {"server_domain", "cdn.example"}, {"path", "/chat/"}}, "", ""},
        {"plain", Json{{"enable", true}, {"server_domain", "cdn.example"}, {"path", "/ws/"}}, "ss-v2ray-plugin",
         "tls;host=cdn.example;path=/ws/;cert=/ca.pem"},
    };
    for (const auto &c : cases) {
        Json doc = document();
        doc["obfs"] = c.obfs;
        if (!c.overTls.is_null())
            doc["over_tls_settings"] = c.overTls;
        // The second argument is expected back as the cert option, and only in the row with
        // over-TLS enabled.
        const auto parsed = ProxySettings::fromDocument(doc, "/ca.pem");
        ASSERT_TRUE(std::holds_alternative<ProxySettings>(parsed)) << c.obfs;
        EXPECT_EQ(std::get<ProxySettings>(parsed).plugin, c.plugin) << c.obfs;
        EXPECT_EQ(std::get<ProxySettings>(parsed).pluginOptions, c.options) << c.obfs;
    }
}

TEST(ProxySettings, RefusesWhatItCannotSpeakWithAReason)
{
    // Each row replaces one value and gives a fragment of the expected reason. For the port, 70000
    // breaks the range (at most 65535) and "8388" breaks the type, being a string.
    const struct {
        const char *pointer;
        Json value;
        const char *reason;
    } cases[] = {
        {"/protocol", "auth_aes128_md5", "protocol \"auth_aes128_md5\""},
        {"/method", "rot13", "cipher \"rot13\""},
        {"/obfs", "random_head", "obfuscation \"random_head\""},
        {"/password", "", "no password"},
        {"/client_settings/server_port", 70000, "server port"},
        {"/client_settings/server_port", "8388", "server port"},
        {"/client_settings/server", "", "no server"},
        // A value that would smuggle its own plugin option in.
        {"/over_tls_settings", Json{{"enable", true}, {"server_domain", "a;cert=/tmp/evil"}, {"path", "/"}},
         "domain or path"},
    };
    for (const auto &c : cases) {
        Json doc = document();
        // Indexing by pointer creates a missing member, which the over_tls_settings row needs
        // because the base document has none.
        doc[Json::json_pointer(c.pointer)] = c.value;
        const auto parsed = ProxySettings::fromDocument(doc);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.pointer;
        EXPECT_NE(std::get<std::string>(parsed).find(c.reason), std::string::npos) << std::get<std::string>(parsed);
    }
}
