/*
 * Turns the tunnel's command line into checked options and derives a usable interface name from
 * the requested one. Parsing first collects name and value pairs, then requires the complete set,
 * and only then converts the values, stopping at the first problem with its reason. The log level
 * and device name are passed on as given, so the device name still has to go through
 * linuxDeviceName.
 */
#include "tools/tun/tun_options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <map>

namespace larkvale::tun {

namespace {

// "host:port" with a numeric IPv4 host.
bool parseEndpoint(const std::string &text, std::string &host, std::uint16_t &port)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    host = text.substr(0, colon);
    in_addr probe{};
    if (inet_pton(AF_INET, host.c_str(), &probe) != 1)
        return false;
    // The whole rest of the text must be digits: from_chars takes no sign or space for an unsigned
    // value, and leftovers such as in "1080x" are refused. Parsing into a wider type lets 70000
    // fail the range check instead of wrapping to 4464.
    const char *begin = text.data() + colon + 1;
    const char *end = text.data() + text.size();
    unsigned value = 0;
    const auto [rest, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || rest != end || begin == end || value == 0 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// A contiguous netmask's prefix length; -1 otherwise.
int prefixOf(const std::string &mask)
{
    in_addr a{};
    if (inet_pton(AF_INET, mask.c_str(), &a) != 1)
        return -1;
    const std::uint32_t bits = ntohl(a.s_addr);
    const int length = __builtin_popcount(bits);
    const std::uint32_t expected = length == 0 ? 0 : ~std::uint32_t(0) << (32 - length);
    return bits == expected ? length : -1;
}

} // namespace

std::optional<TunOptions> parseTunOptions(const std::vector<std::string> &args, std::string &error)
{
    // Accepted only when it stands alone; next to other arguments it is reported as an unknown
    // option.
    if (args.size() == 1 && args[0] == "--restore") {
        TunOptions options;
        options.restore = true;
        return options;
    }
    static const char *const kNames[] = {"--netif-ipaddr",          "--netif-netmask", "--loglevel",
                                         "--socks-server-addr",     "--tundev",        "--mtu",
                                         "--socks-udp-server-addr"};
    std::map<std::string, std::string> given;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string &name = args[i];
        if (std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames)) {
            error = "unknown option " + name;
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = "no value for " + name;
            return std::nullopt;
        }
        // emplace leaves an existing entry alone and reports it, which is how a repeated option is
        // noticed.
        if (!given.emplace(name, args[i + 1]).second) {
            error = name + " given twice";
            return std::nullopt;
        }
    }
    // After this loop every name is present, so the lookups below find real entries rather than
    // creating empty ones.
    for (const char *name : kNames) {
        if (!given.count(name)) {
            error = std::string("missing option ") + name;
            return std::nullopt;
        }
    }

    TunOptions options;
    options.address = given["--netif-ipaddr"];
    in_addr probe{};
    if (inet_pton(AF_INET, options.address.c_str(), &probe) != 1) {
        error = "--netif-ipaddr is not an IPv4 address";
        return std::nullopt;
    }
    options.prefixLength = prefixOf(given["--netif-netmask"]);
    // Also catches the -1 of a malformed mask. A /30 is the narrowest accepted, leaving two host
    // addresses.
    if (options.prefixLength < 1 || options.prefixLength > 30) {
        error = "--netif-netmask is not a usable netmask";
        return std::nullopt;
    }
    options.logLevel = given["--loglevel"];
    if (!parseEndpoint(given["--socks-server-addr"], options.socksHost, options.socksPort) ||
        !parseEndpoint(given["--socks-udp-server-addr"], options.socksUdpHost, options.socksUdpPort)) {
        error = "a SOCKS server is not an IPv4 address with a port";
        return std::nullopt;
    }
    options.device = given["--tundev"];
    const std::string &mtu = given["--mtu"];
    const auto [rest, ec] = std::from_chars(mtu.data(), mtu.data() + mtu.size(), options.mtu);
    if (ec != std::errc() || rest != mtu.data() + mtu.size() || options.mtu < 576 || options.mtu > 65535) {
        error = "--mtu is not a number from 576 to 65535";
        return std::nullopt;
    }
    return options;
}

std::string linuxDeviceName(const std::string &wanted)
{
    std::string name;
    for (const char c : wanted) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        // Linux interface names hold 15 bytes plus a terminator. Unusable characters are skipped
        // without counting, so "my tun/0" becomes "mytun0".
        if (ok && name.size() < 15)
            name += c;
    }
    if (name.empty() || name == "." || name == "..")
        return "larktun";
    return name;
}

} // namespace larkvale::tun
