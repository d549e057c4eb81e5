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
    const std::string line(stat.substr(0, stat.find('\n')));
    // The command name in parentheses may hold spaces and ')'; the fields after the last ')' are plain.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    char state = 0;
    long long parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %lld", &state, &parent) != 2)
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
