#pragma once
// What the adapter changes on the machine, as text for `ip -batch` and `nft -f`, and how it is undone.
//
// Every TCP and UDP packet the machine sends outward is marked in nftables' output route hook and routed, by a rule
// of ours, to a local route: the kernel then hands it to our transparent listeners (tproxy), which carry it to the
// SOCKS server. Everything else (ICMP, IPv6) is routed into the TUN device, where it ends: nothing leaves beside the
// tunnel. Both of our tables route through the device, so when the program dies, however it dies, the kernel
// removes the device and its routes and the rules that are left point into empty tables: the network works as
// before until the next start or the host's restore removes them.

#include <cstdint>
#include <string>
#include <vector>

namespace larkvale::tun {

constexpr int kCaptureMark = 0x4c41;
constexpr int kLocalTable = 19520;  // "every address is local": where marked packets meet the listeners
constexpr int kDeviceTable = 19521; // the default route into the device
constexpr int kCaptureRule = 19520;
constexpr int kMainRule = 19521;   // the machine's own networks (all but its default route) stay direct
constexpr int kDeviceRule = 19522;
constexpr const char *kNftTable = "larkvale";

struct AdapterPlan {
    std::string device;
    std::string address;
    int prefixLength = 24;
    int mtu = 1500;
    std::uint16_t tcpPort = 0; // the transparent listeners on 127.0.0.1
    std::uint16_t udpPort = 0;
    std::vector<std::string> directNetworks; // the networks the machine reaches without a router ("a.b.c.d/n")
};

// Lines for `ip -batch -`: the device's address and MTU, our two tables and three rules (IPv4).
std::string ipSetup(const AdapterPlan &plan);
// For `ip -6 -batch -`: IPv6 is only swallowed by the device. Run apart, as a machine without IPv6 refuses it.
std::string ip6Setup(const AdapterPlan &plan);
// The nftables ruleset that marks outward traffic and hands it to the listeners.
std::string nftSetup(const AdapterPlan &plan);

// Lines for `ip -force -batch -` (run for -4 and -6 alike) and `nft -f -` that remove whatever an earlier run
// left, and only that.
std::string ipRestore();
std::string nftRestore();

// The networks in `ip -4 -o route show table main scope link` output ("10.0.0.0/24 dev eth0 ..." lines).
std::vector<std::string> directNetworksFrom(const std::string &routes);

} // namespace larkvale::tun
