#pragma once
// Routing rules in shadowsocks-libev's ACL format: per destination, through the server or direct.
//
//   [proxy_all] or [accept_all]    everything goes through the server unless listed under [bypass_list]
//   [bypass_all] or [reject_all]   everything goes direct unless listed under [proxy_list]
//   [bypass_list] / [black_list]   addresses (CIDR) and host-name patterns (regular expressions) sent direct
//   [proxy_list] / [white_list]    the same, sent through the server; a match here wins over a bypass match
//   [outbound_block_list]          a server-side list; ignored here
// Lines starting with '#' are comments. Patterns are matched with RE2 (PCRE syntax): linear time, so no rule file can
// stall a connection (the backtracking engines of PCRE and std::regex can be made to take exponential time).

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace re2 {
class RE2;
}

namespace larkvale::proxy {

class Acl {
public:
    // Everything through the server.
    Acl() = default;
    // Unreadable lines are skipped and reported in `warnings`.
    static Acl parse(const std::string &text, std::vector<std::string> *warnings = nullptr);
    // nullopt when the file cannot be read.
    static std::optional<Acl> load(const std::string &path, std::vector<std::string> *warnings = nullptr);

    // host is a name or an IP literal.
    bool bypasses(const std::string &host) const;

private:
    struct Network {
        int family = AF_INET;
        std::uint8_t bytes[16] = {};
        int prefix = 0;
    };
    struct List {
        std::vector<Network> networks;
        // "(^|\.)example\.com$", the usual form, is kept as the domain "example.com": matched without a regex.
        std::vector<std::string> domains;
        std::vector<std::shared_ptr<const re2::RE2>> names;
        bool matches(const std::string &host) const;
    };
    static std::optional<std::string> plainDomain(const std::string &pattern);
    static std::optional<Network> network(const std::string &entry);

    bool m_bypassAll = false;
    List m_bypass;
    List m_proxy;
};

} // namespace larkvale::proxy
