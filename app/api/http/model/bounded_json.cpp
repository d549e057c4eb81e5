/*
 * Parses JSON text only after a cheap scan has shown that its nesting and object sizes stay within
 * the limits. The scan tracks strings and escapes, so brackets and colons inside a string do not
 * count.
 */
#include "app/api/http/model/bounded_json.h"

#include <vector>

namespace larkvale::api::json {

bool withinLimits(std::string_view text, const ParseLimits &limits)
{
    // Per open container: the members seen so far, or npos for an array.
    constexpr std::size_t kArray = static_cast<std::size_t>(-1);
    std::vector<std::size_t> open;
    open.reserve(static_cast<std::size_t>(limits.maxDepth) + 1);
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
        case '[':
            // Checked before the push: with a maxDepth of 64 the 65th nested bracket is refused.
            if (open.size() >= static_cast<std::size_t>(limits.maxDepth))
                return false;
            open.push_back(c == '{' ? 0 : kArray);
            break;
        case '}':
        case ']':
            if (!open.empty())
                open.pop_back();
            break;
        // With a maxMembers of 2, {"a":1,"b":2,"c":3} fails at its third colon. Repeated keys
        // count each time.
        case ':':
            // One colon per member of the innermost object.
            if (!open.empty() && open.back() != kArray && ++open.back() > limits.maxMembers)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

std::optional<Json> parseBounded(std::string_view text, const ParseLimits &limits)
{
    if (!withinLimits(text, limits))
        return std::nullopt;
    // Exceptions are turned off, so malformed text yields a discarded value.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

} // namespace larkvale::api::json
