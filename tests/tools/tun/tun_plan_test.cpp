// The tunnel program's command line, device names, and the rules it writes into the system's network tools.

#include "tools/tun/adapter_plan.h"
#include "tools/tun/transparent.h"
#include "tools/tun/tun_options.h"

#include <gtest/gtest.h>

namespace larkvale::tun {
namespace {

// Checks the text side of the tunnel program without touching the system. The option tests feed
// argument lists to the parser and look at the parsed fields or the refusal. The device name test
// covers the cleaning of adapter names. The plan test fills in an AdapterPlan by hand and searches
// the generated nft and ip scripts for the rules that matter, and the last test checks which
// resolver addresses count as private. The list below is the shared valid command line, names at
// even positions and values right after them, and the refusal test relies on that layout.
const std::vector<std::string> kHostOptions{"--netif-ipaddr",         "192.0.2.4",      "--netif-netmask",
                                            "255.255.255.0",          "--loglevel",     "notice",
                                            "--socks-server-addr",    "127.0.0.1:1080", "--socks-udp-server-addr",
                                            "127.0.0.1:1080",         "--tundev",       "WINTUN",
                                            "--mtu",                  "1500"};

TEST(TunOptions, ReadsTheHostsOptionList)
{
    std::string error;
    const auto options = parseTunOptions(kHostOptions, error);
    ASSERT_TRUE(options) << error;
    EXPECT_FALSE(options->restore);
    EXPECT_EQ(options->address, "192.0.2.4");
    EXPECT_EQ(options->prefixLength, 24);
    EXPECT_EQ(options->socksHost, "127.0.0.1");
    EXPECT_EQ(options->socksPort, 1080);
    EXPECT_EQ(options->socksUdpPort, 1080);
    EXPECT_EQ(options->device, "WINTUN");
    EXPECT_EQ(options->mtu, 1500);
    // --restore is complete on its own and needs none of the host options. The refusal test covers
    // the other side: a word after it is an error.
    EXPECT_TRUE(parseTunOptions({"--restore"}, error)->restore);
}

// Each case differs from the valid list in one respect, so a refusal can only come from that
// change.
TEST(TunOptions, RefusesWhatItCannotUse)
{
    // Steps by two over the names and replaces the value that follows. A name that is not in the
    // list would change nothing and leave a valid command line, so the spelling here has to match
    // kHostOptions.
    const auto with = [](const std::string &name, const std::string &value) {
        auto args = kHostOptions;
        for (std::size_t i = 0; i < args.size(); i += 2)
            if (args[i] == name)
                args[i + 1] = value;
        return args;
    };
    auto missing = kHostOptions;
    // The list has 14 entries, so keeping 12 cuts off the last pair, --mtu and 1500.
    missing.resize(12);
    auto twice = kHostOptions;
    twice.insert(twice.end(), {"--mtu", "1400"});
    auto unknown = kHostOptions;
    unknown.insert(unknown.end(), {"--udpgw-remote-server-addr", "127.0.0.1:7300"});
    const std::vector<std::vector<std::string>> cases{
        missing,
        twice,
        unknown,
        {"--restore", "now"},
        with("--netif-netmask", "255.0.255.0"),
        with("--netif-netmask", "255.255.255.255"),
        with("--netif-ipaddr", "192.0.2"),
        with("--socks-server-addr", "localhost:1080"),
        with("--socks-server-addr", "127.0.0.1:0"),
        with("--socks-udp-server-addr", "127.0.0.1:65536"),
        with("--mtu", "15OO"),
        with("--mtu", "100"),
    };
    for (const auto &args : cases) {
        // A fresh string for each case, so that a message left by an earlier refusal cannot
        // satisfy the check that this one explains itself.
        std::string error;
        EXPECT_FALSE(parseTunOptions(args, error)) << args.back();
        EXPECT_FALSE(error.empty());
    }
}

TEST(TunOptions, DeviceNamesBecomeValidLinuxNames)
{
    // Linux allows 15 characters in an interface name, which is where the long name is cut.
    // Spaces, slashes and non-ASCII characters are dropped, so ../../etc keeps its four dots and
    // becomes ....etc. When nothing usable is left, or only the reserved name .., the fallback
    // larktun is used.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"WINTUN", "WINTUN"},
        {"Larkvale Tunnel", "LarkvaleTunnel"},
        {"a-very-long-adapter-name", "a-very-long-ada"},
        {"../../etc", "....etc"},
        {"..", "larktun"},
        {"", "larktun"},
        {"云雀", "larktun"},
    };
    for (const auto &[wanted, expected] : cases)
        EXPECT_EQ(linuxDeviceName(wanted), expected) << wanted;
}

TEST(AdapterPlan, CapturesOutwardTrafficButNotLocalNetworksOrTheProxysOwn)
{
    AdapterPlan plan;
    plan.device = "WINTUN";
    plan.address = "192.0.2.4";
    plan.tcpPort = 40001;
    plan.udpPort = 40002;
    // Routes in the form ip route prints them. The default route must not become a direct network,
    // or everything would bypass the tunnel. The last line must vanish as well, because the
    // networks are pasted into the nft script, where "; flush ruleset" would be read as a command.
    plan.directNetworks = directNetworksFrom("default via 10.0.0.1 dev eth0\n"
                                             "10.0.0.0/24 dev eth0 proto kernel scope link src 10.0.0.5\n"
                                             "192.168.7.1 dev wlan0 scope link\n"
                                             "garbage; flush ruleset\n");
    EXPECT_EQ(plan.directNetworks, (std::vector<std::string>{"10.0.0.0/24", "192.168.7.1"}));

    const std::string nft = nftSetup(plan);
    // The same mark has to appear here and in the ip rule below: marked traffic leaves the capture
    // chain early and is also not sent to the tunnel's routing table.
    EXPECT_NE(nft.find("meta mark 0x4c42 return"), std::string::npos);
    EXPECT_NE(nft.find("ip daddr { 10.0.0.0/24, 192.168.7.1 } return"), std::string::npos);
    EXPECT_NE(nft.find("tproxy to 127.0.0.1:40001"), std::string::npos);
    EXPECT_NE(nft.find("tproxy to 127.0.0.1:40002"), std::string::npos);
    // Look-ups are captured before the local networks are let through.
    EXPECT_LT(nft.find("th dport 53"), nft.find("10.0.0.0/24"));

    const std::string ip = ipSetup(plan);
    EXPECT_NE(ip.find("addr add 192.0.2.4/24 dev WINTUN"), std::string::npos);
    EXPECT_NE(ip.find("route add local 0.0.0.0/0 dev WINTUN table 19520"), std::string::npos);
    EXPECT_NE(ip.find("not fwmark 0x4c42 lookup 19521"), std::string::npos);
    // What is set up is what the restore removes.
    for (const char *rule : {"pref 19520", "pref 19521", "pref 19522"})
        EXPECT_NE(ipRestore().find(std::string("rule del ") + rule), std::string::npos);
}

TEST(Transparent, PrivateResolversAreNotReachableFromTheServer)
{
    const std::vector<std::pair<const char *, bool>> cases{
        {"10.1.2.3", true},     {"172.16.0.1", true}, {"172.32.0.1", false}, {"192.168.1.1", true},
        {"100.64.0.1", true},   {"169.254.9.9", true}, {"127.0.0.53", true}, {"1.1.1.1", false},
        {"198.51.100.53", false},
    };
    for (const auto &[text, isPrivate] : cases)
        EXPECT_EQ(isPrivateAddress(*proxy::Address::numeric(text, 53)), isPrivate) << text;
}

} // namespace
} // namespace larkvale::tun
