#include "platform/os/proc_text.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace larkvale::os::proc {

std::string readFile(std::int64_t id, const char *name)
{
    std::ifstream file("/proc/" + std::to_string(id) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<long long> parentFromStat(std::string_view stat)
{
    // The command name in parentheses is printed raw: it may hold spaces, ')' and newlines, so the line is the whole
    // text and the fields after its last ')' are plain.
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    const std::string fields(stat.substr(close + 1));
    char state = 0;
    long long parent = 0;
    if (std::sscanf(fields.c_str(), " %c %lld", &state, &parent) != 2)
        return std::nullopt;
    return parent;
}

std::optional<UserIds> userIdsFromStatus(std::string_view status)
{
    while (!status.empty()) {
        const auto end = status.find('\n');
        const std::string_view line = status.substr(0, end);
        status = end == std::string_view::npos ? std::string_view() : status.substr(end + 1);
        if (!line.starts_with("Uid:"))
            continue;
        const std::string fields(line.substr(4));
        UserIds ids;
        if (std::sscanf(fields.c_str(), "%lu %lu", &ids.real, &ids.effective) != 2)
            return std::nullopt;
        return ids;
    }
    return std::nullopt;
}

std::string_view baseName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace larkvale::os::proc
