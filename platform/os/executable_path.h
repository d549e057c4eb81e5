#pragma once
// Where the running executable lies; the host keeps its outside programs and their files there.

#include <string>

namespace larkvale::os {

class ExecutablePath {
public:
    // The directory of the running executable, without a trailing separator; empty when it cannot be found.
    static std::string directory();
    // `fileName` inside `directory`, joined with the system's separator; both UTF-8.
    static std::string filePath(const std::string &directory, const std::string &fileName);
};

} // namespace larkvale::os
