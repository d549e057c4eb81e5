#pragma once
// The running processes of the system, each with the base name of its executable.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace larkvale::os {

struct ProcessEntry {
    std::int64_t id = 0;
    std::string name;
};

class ProcessTable {
public:
    // Every process we can list, in the system's order; nullopt when the list itself cannot be read.
    static std::optional<std::vector<ProcessEntry>> list();
    // The base name of the executable, byte for byte; "<unknown>" when it cannot be read.
    static std::string imageName(std::int64_t id);
    // True when the process runs exactly the executable at `path` (the same file by its full path; a name alone
    // can be given to any program by anyone).
    static bool runsImage(std::int64_t id, const std::string &path);
    // True when the process runs as the user of this process (on Windows also in its session).
    static bool runsAsThisUser(std::int64_t id);

    static constexpr const char *kUnknownName = "<unknown>";
};

} // namespace larkvale::os
