#pragma once
// Writes files that carry secrets: readable and writable by their owner only.

#include <cstddef>
#include <string>

namespace larkvale::os {

class PrivateFile {
public:
    // Creates or truncates `path` and writes the bytes; a file found with a wider mode is narrowed first.
    // False when the file cannot be opened or fully written.
    static bool write(const std::string &path, const unsigned char *data, std::size_t size);
};

} // namespace larkvale::os
