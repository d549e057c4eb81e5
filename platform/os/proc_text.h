#pragma once
// Linux: what we read from the kernel's per-process files, taken from their text alone so any text can be tried.
// Parts of these files are chosen by whoever runs the process (its command name, its executable's file name).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkvale::os::proc {

struct UserIds {
    unsigned long real = 0;
    unsigned long effective = 0;
};

// The whole text of /proc/<id>/<name>; empty when it cannot be read.
std::string readFile(std::int64_t id, const char *name);

// The parent's process id from the text of /proc/<id>/stat; nothing when the text does not hold one.
std::optional<long long> parentFromStat(std::string_view stat);
// The real and effective user ids from the text of /proc/<id>/status ("Uid:" line).
std::optional<UserIds> userIdsFromStatus(std::string_view status);
// The last part of the target of /proc/<id>/exe.
std::string_view baseName(std::string_view path);

} // namespace larkvale::os::proc
