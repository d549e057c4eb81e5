#include "tools/tun/adapter_plan.h"

#include "tools/proxy/bypass_mark.h"

#include <arpa/inet.h>

#include <sstream>

namespace larkvale::tun {

namespace {

// Captured connections never cross the device: they end at our listeners on this machine, so they may use
// loopback-sized segments instead of the device's 1500 bytes (what is not captured is swallowed by the device).
constexpr const char *kLoopbackMtu = " mtu 65520";

std::string hex(int value)
{
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

// "a.b.c.d" or "a.b.c.d/n" with a valid address and length.
bool isNetwork(const std::string &text)
{
    const auto slash = text.find('/');
    const std::string address = text.substr(0, slash);
    in_addr probe{};
    if (inet_pton(AF_INET, address.c_str(), &probe) != 1)
        return false;
    if (slash == std::string::npos)
        return true;
    const std::string length = text.substr(slash + 1);
    if (length.empty() || length.size() > 2 || length.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoi(length) <= 32;
}

} // namespace

std::string ipSetup(const AdapterPlan &plan)
{
    const std::string table = " table " + std::to_string(kLocalTable);
    std::ostringstream out;
    out << "link set dev " << plan.device << " mtu " << plan.mtu << " up\n"
        << "addr add " << plan.address << '/' << plan.prefixLength << " dev " << plan.device << '\n'
        << "route add local 0.0.0.0/0 dev " << plan.device << table << kLoopbackMtu << '\n'
        << "route add default dev " << plan.device << " table " << kDeviceTable << kLoopbackMtu << '\n'
        << "rule add pref " << kCaptureRule << " fwmark " << hex(kCaptureMark) << " lookup " << kLocalTable << '\n'
        << "rule add pref " << kMainRule << " lookup main suppress_prefixlength 0\n"
        << "rule add pref " << kDeviceRule << " not fwmark " << hex(proxy::kBypassMark) << " lookup "
        << kDeviceTable << '\n';
    return out.str();
}

std::string ip6Setup(const AdapterPlan &plan)
{
    std::ostringstream out;
    out << "route add default dev " << plan.device << " table " << kDeviceTable << '\n'
        << "rule add pref " << kMainRule << " lookup main suppress_prefixlength 0\n"
        << "rule add pref " << kDeviceRule << " not fwmark " << hex(proxy::kBypassMark) << " lookup "
        << kDeviceTable << '\n';
    return out.str();
}

std::string nftSetup(const AdapterPlan &plan)
{
    const std::string capture = hex(kCaptureMark);
    std::ostringstream out;
    out << "table ip " << kNftTable << " {\n"
        << "  chain output {\n"
        << "    type route hook output priority mangle; policy accept;\n"
        << "    meta mark " << hex(proxy::kBypassMark) << " return\n"
        << "    fib daddr type { local, broadcast, multicast } return\n"
        << "    ip daddr { 0.0.0.0/8, 127.0.0.0/8, 169.254.0.0/16, 224.0.0.0/4, 255.255.255.255 } return\n"
        // Name look-ups go through the tunnel even when the resolver is on the local network.
        << "    meta l4proto { tcp, udp } th dport 53 meta mark set " << capture << " return\n";
    std::string direct;
    for (const auto &network : plan.directNetworks) {
        if (!isNetwork(network))
            continue;
        direct += (direct.empty() ? "" : ", ") + network;
    }
    if (!direct.empty())
        out << "    ip daddr { " << direct << " } return\n";
    out << "    meta l4proto { tcp, udp } meta mark set " << capture << '\n'
        << "  }\n"
        << "  chain prerouting {\n"
        << "    type filter hook prerouting priority mangle; policy accept;\n"
        << "    iifname \"lo\" meta mark " << capture << " meta l4proto tcp tproxy to 127.0.0.1:" << plan.tcpPort
        << " accept\n"
        << "    iifname \"lo\" meta mark " << capture << " meta l4proto udp tproxy to 127.0.0.1:" << plan.udpPort
        << " accept\n"
        << "  }\n"
        << "}\n";
    return out.str();
}

std::string ipRestore()
{
    std::ostringstream out;
    // A rule is removed one per line; a run killed at the wrong moment may have added one twice.
    for (int round = 0; round < 3; ++round) {
        for (const int pref : {kCaptureRule, kMainRule, kDeviceRule})
            out << "rule del pref " << pref << '\n';
    }
    for (const int table : {kLocalTable, kDeviceTable})
        out << "route flush table " << table << '\n';
    return out.str();
}

std::string nftRestore()
{
    // Declaring the table first makes the deletion succeed whether or not it was there.
    return std::string("table ip ") + kNftTable + "\ndelete table ip " + kNftTable + '\n';
}

std::vector<std::string> directNetworksFrom(const std::string &routes)
{
    std::vector<std::string> networks;
    std::istringstream lines(routes);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first != "default" && isNetwork(first))
            networks.push_back(first);
    }
    return networks;
}

} // namespace larkvale::tun
