/*
 * Finds the running executable's directory through the /proc/self/exe link and joins file names to
 * a directory; a failed lookup gives an empty string, not an exception.
 */
#include "platform/os/executable_path.h"

#include <filesystem>
#include <system_error>

namespace larkvale::os {

std::string ExecutablePath::directory()
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

std::string ExecutablePath::filePath(const std::string &directory, const std::string &fileName)
{
    return directory + "/" + fileName;
}

} // namespace larkvale::os
