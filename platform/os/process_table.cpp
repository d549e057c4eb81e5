#include "platform/os/process_table.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace larkvale::os {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

bool isNumber(const char *s)
{
    if (!*s)
        return false;
    for (; *s; ++s) {
        if (!std::isdigit(static_cast<unsigned char>(*s)))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::vector<ProcessEntry>> ProcessTable::list()
{
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return std::nullopt;
    std::vector<ProcessEntry> entries;
    while (const dirent *e = ::readdir(proc)) {
        if (!isNumber(e->d_name))
            continue;
        const std::int64_t id = std::stoll(e->d_name);
        entries.push_back(ProcessEntry{id, imageName(id)});
    }
    ::closedir(proc);
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    return entries;
}

std::string ProcessTable::imageName(std::int64_t id)
{
    // The executable link, not "comm": comm is cut at 15 bytes and can be renamed by the process itself.
    char buf[4096];
    const std::string link = "/proc/" + std::to_string(id) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf)
        return kUnknownName;
    std::string path(buf, static_cast<std::size_t>(n));
    // A program whose file was removed while it runs still carries its name; the kernel marks the link.
    if (path.ends_with(kDeletedSuffix)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            path.resize(path.size() - kDeletedSuffix.size());
    }
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace larkvale::os
