#pragma once
// What a pipe carried until its end, as text: for the process tests of every system.

#include "platform/os/pipe_end.h"

#include <cstddef>
#include <string>

namespace larkvale::test {

inline std::string readAll(os::PipeEnd &end)
{
    std::string text;
    char buf[256];
    for (std::ptrdiff_t n; (n = end.read(buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    return text;
}

} // namespace larkvale::test
