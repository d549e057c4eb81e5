#pragma once
// The tunnel program's command line: the seven options the host passes, or "--restore" alone.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace larkvale::tun {

struct TunOptions {
    bool restore = false; // only put the network back as it was, then end
    std::string address;  // the adapter's IPv4 address
    int prefixLength = 0; // from the netmask
    std::string logLevel;
    std::string socksHost;
    std::uint16_t socksPort = 0;
    std::string socksUdpHost;
    std::uint16_t socksUdpPort = 0;
    std::string device; // as asked; see linuxDeviceName
    int mtu = 0;
};

// Nullopt with the reason in `error` for a missing, repeated, unknown or malformed option.
std::optional<TunOptions> parseTunOptions(const std::vector<std::string> &args, std::string &error);

// The nearest valid Linux interface name: letters, digits, '-', '_' and '.' only, at most 15 bytes, never "." or
// ".."; "larktun" when nothing usable is left.
std::string linuxDeviceName(const std::string &wanted);

} // namespace larkvale::tun
