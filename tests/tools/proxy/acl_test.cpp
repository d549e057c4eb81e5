/*
 * Checks how a rule text decides whether a host is reached directly or through the proxy. Each
 * test parses a small text and asks bypasses() about single hosts; the section at the top sets the
 * default and the lists name the exceptions. Bad lines become warnings and do not make parsing
 * fail.
 */
#include "tools/proxy/acl.h"

#include <gtest/gtest.h>

using larkvale::proxy::Acl;

TEST(Acl, ProxyAllSendsListedAddressesAndNamesDirect)
{
    std::vector<std::string> warnings;
    const Acl acl = Acl::parse("# comment\n[proxy_all]\n\n[bypass_list]\n127.0.0.0/8\n10.0.0.0/8\n192.168.1.7\n"
                               "fc00::/7\n(^|\\.)lan$\n[proxy_list]\n10.9.0.0/16\n",
                               &warnings);
    EXPECT_TRUE(warnings.empty());
    const struct {
        const char *host;
        bool bypass;
    } cases[] = {
        {"127.0.0.1", true},    {"127.255.0.9", true},  {"10.1.2.3", true}, {"10.9.1.1", false},
        {"192.168.1.7", true},  {"192.168.1.8", false}, {"8.8.8.8", false}, {"fd12::1", true},
        {"2001:db8::1", false}, {"printer.lan", true},  {"LAN", true},      {"lan.example.com", false},
        {"example.com", false}, {"11.0.0.1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(acl.bypasses(c.host), c.bypass) << c.host;
}

TEST(Acl, BypassAllProxiesOnlyWhatIsListed)
{
    // The default is turned round here: whatever the proxy list does not match goes direct.
    const Acl acl = Acl::parse("[bypass_all]\n[proxy_list]\n(^|\\.)example\\.com$\n203.0.113.0/24\n");
    EXPECT_FALSE(acl.bypasses("www.example.com"));
    EXPECT_FALSE(acl.bypasses("203.0.113.77"));
    EXPECT_TRUE(acl.bypasses("example.org"));
    EXPECT_TRUE(acl.bypasses("198.51.100.1"));
}

TEST(Acl, APatternThatBacktracksExponentiallyStillAnswers)
{
    // A backtracking engine takes about 2^60 steps on this host; the rules must not stall a connection.
    const Acl acl = Acl::parse("[bypass_list]\n^(a|aa)+$\n127.0.******0.0/8\n");
    // The final "b" makes the match fail, which would drive a backtracking engine through every
    // way of splitting the run of "a".
    EXPECT_FALSE(acl.bypasses(std::string(60, 'a').append("b")));
    EXPECT_TRUE(acl.bypasses(std::string(60, 'a')));
}

TEST(Acl, BadLinesAreSkippedAndNamedAndNoRulesProxyEverything)
{
    std::vector<std::string> warnings;
    const Acl acl = Acl::parse(
        "[proxy_all]\n[bypass_list]\n([unclosed\n" + std::string(400, 'a') + "\n[nonsense]\n1.2.3.4\n", &warnings);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("line 3"), std::string::npos);
    EXPECT_NE(warnings[1].find("too long"), std::string::npos);
    // Entries after an unknown section belong to no list.
    EXPECT_FALSE(acl.bypasses("1.2.3.4"));
    EXPECT_FALSE(Acl().bypasses("127.0.0.1"));
    EXPECT_FALSE(Acl::load("/nonexistent/rules.acl").has_value());
}
