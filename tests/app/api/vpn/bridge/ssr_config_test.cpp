// The tunnel configuration document: key order, JSON types, constants and the over-TLS reader.
#include "app/api/vpn/over_tls_settings.h"
#include "app/api/vpn/ssr_config.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using larkvale::OverTlsSettings;
using larkvale::SsrConfig;
using Json = nlohmann::ordered_json;

namespace {

// Builds configuration objects, turns them into text and checks that text directly or after
// parsing it back. The JSON type used here keeps insertion order, so the collected keys show the
// order in which the document was written. A common filled document gives the tests their starting
// point, and each then changes only what it is about. The remaining tests cover the constructor's
// values, the strict reader for the over-TLS part and the independence of two documents.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &item : object.items())
        keys.push_back(item.key());
    return keys;
}

// Sets only the fields that vary by server and machine. The over-TLS part stays as the constructor
// made it, so a test that cares has to replace or reset it.
SsrConfig filledDocument()
{
    SsrConfig config;
    config.password = QStringLiteral("pw");
    config.method = QStringLiteral("aes-256-cfb");
    config.protocol = QStringLiteral("origin");
    config.obfs = QStringLiteral("plain");
    config.clientSettings->server = QStringLiteral("node.example");
    config.clientSettings->serverPort = 8388;
    config.clientSettings->bindIfaddress = QStringLiteral("192.168.1.20");
    config.clientSettings->aclFile = QStringLiteral("C:\\Users\\me\\AppData\\Roaming\\larkvale\\go-china.acl");
    return config;
}

} // namespace

TEST(SsrConfig, DocumentWithoutOverTlsEndsAfterClientSettings)
{
    SsrConfig config = filledDocument();
    // An empty optional leaves the key out of the document altogether; it is not written as null.
    config.overTlsSettings.reset();
    // Fields that the constants override must not leak into the text.
    config.udp = QStringLiteral("false");
    config.idleTimeout = 99;
    config.protocolParam = QStringLiteral("x");
    config.clientSettings->listenPort = 9;
    config.clientSettings->statAddress = QStringLiteral("10.0.0.1:1");
    config.clientSettings->logFile = QStringLiteral("log.txt");

    const std::string text = config.toText();
    // In a raw string both backslashes are literal, which is how JSON text spells the single
    // backslash held in the field.
    const std::string aclEscaped = R"(C:\\Users\\me\\AppData\\Roaming\\larkvale\\go-china.acl)";
    const std::string expected =
        R"({"password":"pw","method":"aes-256-cfb","protocol":"origin","protocol_param":"","obfs":"plain",)"
        R"("obfs_param":"","udp":"true","idle_timeout":30,"connect_timeout":6,"udp_timeout":6,)"
        R"("client_settings":{"server":"node.example","server_port":8388,"listen_address":"127.0.0.1",)"
        R"("listen_port":1080,"bind_ifaddress":"192.168.1.20","acl_file":")" +
        aclEscaped + R"(","log_file":"","stat_address":"127.0.0.1:1090"}})";
    // Comparing the whole text pins key order and spacing as well as values, so a new or moved key
    // fails here.
    EXPECT_EQ(text, expected);

    const Json parsed = Json::parse(text);
    EXPECT_FALSE(parsed.contains("over_tls_settings"));
    // The flag is the string "true" and not a JSON boolean, whereas the timeouts and ports have to
    // stay numbers.
    EXPECT_TRUE(parsed["udp"].is_string());
    for (const char *key : {"idle_timeout", "connect_timeout", "udp_timeout"})
        EXPECT_TRUE(parsed[key].is_number_integer()) << key;
    EXPECT_TRUE(parsed["client_settings"]["server_port"].is_number_integer());
    EXPECT_TRUE(parsed["client_settings"]["listen_port"].is_number_integer());
    EXPECT_EQ(parsed["client_settings"]["acl_file"],
              "C:\\Users\\me\\AppData\\Roaming\\larkvale\\go-china.acl");
}

TEST(SsrConfig, OverTlsFromServiceKeepsItsValuesAndOrder)
{
    SsrConfig config = filledDocument();
    // The input has its keys in reverse and one unknown key, so the result shows that the writer
    // sets the order and that "extra" is not carried along.
    config.overTlsSettings = OverTlsSettings::fromJson(
        Json::parse(R"({"path":"/ws/","server_domain":"cdn.example.org","enable":true,"extra":1})"));

    const Json parsed = Json::parse(config.toText());
    EXPECT_EQ(keysOf(parsed),
              (std::vector<std::string>{"password", "method", "protocol", "protocol_param", "obfs", "obfs_param",
                                        "udp", "idle_timeout", "connect_timeout", "udp_timeout", "client_settings",
                                        "over_tls_settings"}));
    EXPECT_EQ(keysOf(parsed["client_settings"]),
              (std::vector<std::string>{"server", "server_port", "listen_address", "listen_port", "bind_ifaddress",
                                        "acl_file", "log_file", "stat_address"}));
    // Unlike the constants in the first test, these values pass through unchanged.
    EXPECT_EQ(parsed["over_tls_settings"].dump(), R"({"enable":true,"server_domain":"cdn.example.org","path":"/ws/"})");
}

TEST(SsrConfig, ConstructorValuesAndDefaultDomainSetting)
{
    const SsrConfig config;
    // These two stop the test on failure, because the lines below dereference the optionals and
    // that is undefined when they are empty.
    ASSERT_TRUE(config.clientSettings.has_value());
    ASSERT_TRUE(config.overTlsSettings.has_value());
    EXPECT_EQ(config.clientSettings->aclFile, QStringLiteral("go-china.acl"));
    EXPECT_EQ(config.clientSettings->serverPort, 0);
    // The part exists by default but is switched off, so an untouched document still contains it
    // with enable false.
    EXPECT_FALSE(config.overTlsSettings->enable);
    EXPECT_EQ(config.overTlsSettings->path, QStringLiteral("/chat/"));
    // LARKVALE_OVER_TLS_DOMAIN is set for this test binary.
    EXPECT_EQ(config.overTlsSettings->serverDomain, QStringLiteral("tls.test.example"));
}

TEST(SsrConfig, OverTlsReaderRejectsMissingOrMistypedKeys)
{
    // The first three texts each lack one key and the next three each mistype one, so no key has a
    // fallback. The last holds suitable values in an array, where there are no keys to find them
    // by.
    const char *bad[] = {
        R"({"server_domain":"d","path":"/p"})",
        R"({"enable":true,"path":"/p"})",
        R"({"enable":true,"server_domain":"d"})",
        R"({"enable":"true","server_domain":"d","path":"/p"})",
        R"({"enable":true,"server_domain":7,"path":"/p"})",
        R"({"enable":true,"server_domain":"d","path":null})",
        R"([true,"d","/p"])",
    };
    for (const char *text : bad)
        EXPECT_THROW(OverTlsSettings::fromJson(Json::parse(text)), std::runtime_error) << text;
}

TEST(SsrConfig, TwoDocumentsInARowShareNothing)
{
    SsrConfig first = filledDocument();
    first.overTlsSettings = OverTlsSettings::fromJson(
        Json::parse(R"({"enable":true,"server_domain":"a.example","path":"/a/"})"));
    const std::string firstText = first.toText();

    // Created after the first document was filled and written, so any state shared between objects
    // would show up in its fields.
    SsrConfig second;
    second.password = QStringLiteral("other");
    const Json parsed = Json::parse(second.toText());
    EXPECT_EQ(parsed["password"], "other");
    EXPECT_EQ(parsed["method"], "");
    EXPECT_EQ(parsed["client_settings"]["server"], "");
    EXPECT_EQ(parsed["client_settings"]["bind_ifaddress"], "");
    // The constructor's short name is expected here, not the long path given to the first
    // document.
    EXPECT_EQ(parsed["client_settings"]["acl_file"], "go-china.acl");
    EXPECT_EQ(parsed["over_tls_settings"]["enable"], false);
    // Writing the first document again must give the same text, which shows that neither its own
    // earlier writing nor the second document changed it.
    EXPECT_EQ(first.toText(), firstText);
}
