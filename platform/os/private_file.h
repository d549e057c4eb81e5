#pragma once
// Writes files that carry secrets: readable and writable by their owner only.

#include <cstddef>
#include <string>

namespace larkvale::os {

class PrivateFile {
public:
    // Replaces `path` with a file holding exactly the bytes, owner-only. All or nothing: on false (the directory
    // refuses a new file, the disk is full) the earlier file at `path`, if any, is left as it was. On Windows a file
    // that another process holds open without letting it be replaced is overwritten in place instead.
    static bool write(const std::string &path, const unsigned char *data, std::size_t size);
};

} // namespace larkvale::os
