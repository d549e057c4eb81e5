/*
 * Parses routing rules into two lists and a default, then decides per destination whether it goes
 * direct. Each entry is tried as a network, then as a plain domain, then as a regular expression,
 * and stored in its cheapest form. A lookup turns an IP literal into bytes and compares it with
 * the networks, while a name goes through the domains and then the expressions. The proxy list is
 * asked before the bypass list, and the default decides when neither matches.
 */
#include "tools/proxy/acl.h"

#include <arpa/inet.h>
#include <re2/re2.h>

#include <fstream>
#include <sstream>

namespace larkvale::proxy {

namespace {

std::string trimmed(const std::string &line)
{
    // Trimming '\r' lets files with CRLF line ends parse, since getline leaves it on the line.
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

// Compares the first bits of two addresses in network byte order. For a /20, two bytes are
// compared whole, then 4 bits remain and the mask is 0xff << 4, cut to 0xf0. Zero bits match
// everything.
bool prefixEqual(const std::uint8_t *a, const std::uint8_t *b, int bits)
{
    for (int i = 0; bits > 0; ++i, bits -= 8) {
        const std::uint8_t mask = bits >= 8 ? 0xff : std::uint8_t(0xff << (8 - bits));
        if ((a[i] & mask) != (b[i] & mask))
            return false;
    }
    return true;
}

constexpr std::size_t kMaxPattern = 300;

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

// nullopt is no error here: it means that the pattern needs the regex engine. The size test
// guarantees at least one character between the head and the '$'.
std::optional<std::string> Acl::plainDomain(const std::string &pattern)
{
    static const std::string head = "(^|\\.)";
    if (pattern.size() <= head.size() + 1 || pattern.compare(0, head.size(), head) != 0 || pattern.back() != '$')
        return std::nullopt;
    std::string domain;
    for (std::size_t i = head.size(); i + 1 < pattern.size(); ++i) {
        const char c = pattern[i];
        // Only an escaped dot is literal. A bare dot matches any character in a regex, so such a
        // pattern is refused here and left to RE2.
        if (c == '\\' && i + 2 < pattern.size() && pattern[i + 1] == '.') {
            domain += '.';
            ++i;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            domain += lower(c);
        } else {
            return std::nullopt;
        }
    }
    return domain.empty() ? std::nullopt : std::optional<std::string>(domain);
}

// An address without a slash gets the full prefix, 32 or 128, and so matches one host. Host bits
// beyond the prefix may stay set, because prefixEqual masks both sides.
std::optional<Acl::Network> Acl::network(const std::string &entry)
{
    Network n;
    const auto slash = entry.find('/');
    const std::string address = entry.substr(0, slash);
    if (inet_pton(AF_INET, address.c_str(), n.bytes) == 1) {
        n.family = AF_INET;
        n.prefix = 32;
    } else if (inet_pton(AF_INET6, address.c_str(), n.bytes) == 1) {
        n.family = AF_INET6;
        n.prefix = 128;
    } else {
        return std::nullopt;
    }
    if (slash != std::string::npos) {
        const std::string bits = entry.substr(slash + 1);
        // Digits only, three at most: this keeps std::stoi from throwing.
        if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int prefix = std::stoi(bits);
        if (prefix > n.prefix)
            return std::nullopt;
        n.prefix = prefix;
    }
    return n;
}

Acl Acl::parse(const std::string &text, std::vector<std::string> *warnings)
{
    Acl acl;
    // The list that entries are added to; null before the first list section and inside ignored or
    // unknown ones, where entries are skipped. The mode lines change the default and leave it
    // alone.
    List *current = nullptr;
    std::istringstream in(text);
    std::string raw;
    for (int lineNo = 1; std::getline(in, raw); ++lineNo) {
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#')
            continue;
        if (line == "[proxy_all]" || line == "[accept_all]") {
            acl.m_bypassAll = false;
        } else if (line == "[bypass_all]" || line == "[reject_all]") {
            acl.m_bypassAll = true;
        } else if (line == "[bypass_list]" || line == "[black_list]") {
            current = &acl.m_bypass;
        } else if (line == "[proxy_list]" || line == "[white_list]") {
            current = &acl.m_proxy;
        } else if (line == "[outbound_block_list]") {
            current = nullptr;
        } else if (line.front() == '[') {
            current = nullptr;
            if (warnings)
                warnings->push_back("line " + std::to_string(lineNo) + ": unknown section " + line);
        } else if (current) {
            if (auto n = network(line)) {
                current->networks.push_back(*n);
                continue;
            }
            if (auto domain = plainDomain(line)) {
                current->domains.push_back(std::move(*domain));
                continue;
            }
            // Host names are at most 255 characters; a longer pattern is a mistake (or an attempt to stall us).
            if (line.size() > kMaxPattern) {
                if (warnings)
                    warnings->push_back("line " + std::to_string(lineNo) + ": pattern too long");
                continue;
            }
            re2::RE2::Options options;
            options.set_case_sensitive(false);
            options.set_log_errors(false);
            // RE2 objects cannot be copied; sharing them keeps Acl copyable.
            auto pattern = std::make_shared<const re2::RE2>(line, options);
            if (pattern->ok())
                current->names.push_back(std::move(pattern));
            else if (warnings)
                warnings->push_back("line " + std::to_string(lineNo) + ": not an address or pattern");
        }
    }
    return acl;
}

std::optional<Acl> Acl::load(const std::string &path, std::vector<std::string> *warnings)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return parse(text.str(), warnings);
}

bool Acl::List::matches(const std::string &host) const
{
    if (auto address = Acl::network(host); address && host.find('/') == std::string::npos) {
        for (const auto &n : networks) {
            if (n.family == address->family && prefixEqual(n.bytes, address->bytes, n.prefix))
                return true;
        }
        return false;
    }
    std::string name(host);
    for (char &c : name)
        c = lower(c);
    for (const auto &domain : domains) {
        if (name.size() == domain.size()
                ? name == domain
                : name.size() > domain.size() && name[name.size() - domain.size() - 1] == '.' &&
                      name.compare(name.size() - domain.size(), domain.size(), domain) == 0)
            return true;
    }
    for (const auto &pattern : names) {
        // The search is unanchored, so a pattern without '^' or '$' matches anywhere in the name.
        if (re2::RE2::PartialMatch(host, *pattern))
            return true;
    }
    return false;
}

bool Acl::bypasses(const std::string &host) const
{
    if (m_proxy.matches(host))
        return false;
    if (m_bypass.matches(host))
        return true;
    return m_bypassAll;
}

} // namespace larkvale::proxy
