#include "platform/os/process_table.h"

#include "platform/os/proc_text.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <filesystem>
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

namespace {

// The full path of the executable; empty when it cannot be read.
std::string imagePath(std::int64_t id)
{
    char buf[4096];
    const std::string link = "/proc/" + std::to_string(id) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf)
        return {};
    std::string path(buf, static_cast<std::size_t>(n));
    // A program whose file was removed while it runs still carries its name; the kernel marks the link.
    if (path.ends_with(kDeletedSuffix)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            path.resize(path.size() - kDeletedSuffix.size());
    }
    return path;
}

} // namespace

std::string ProcessTable::imageName(std::int64_t id)
{
    // The executable link, not "comm": comm is cut at 15 bytes and can be renamed by the process itself.
    const std::string path = imagePath(id);
    if (path.empty())
        return kUnknownName;
    return std::string(proc::baseName(path));
}

bool ProcessTable::runsImage(std::int64_t id, const std::string &path)
{
    // The kernel's link names the file without symbolic links, so the expected path is resolved the same way.
    std::error_code ec;
    const auto expected = std::filesystem::weakly_canonical(path, ec);
    if (ec || expected.empty())
        return false;
    const std::string actual = imagePath(id);
    return !actual.empty() && actual == expected.string();
}

bool ProcessTable::runsAsThisUser(std::int64_t id)
{
    // Real and effective user both, from the kernel's status (the owner of /proc/<id> changes with dumpability).
    const auto ids = proc::userIdsFromStatus(proc::readFile(id, "status"));
    return ids && ids->real == ::getuid() && ids->effective == ::geteuid();
}

} // namespace larkvale::os
