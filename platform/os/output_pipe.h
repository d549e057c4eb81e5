#pragma once
// An anonymous pipe that carries a child's output to us; neither end leaks into other children.

#include "platform/os/pipe_end.h"

#include <optional>

namespace larkvale::os {

class OutputPipe {
public:
    // Both ends are kept from every child; a start hands the write end to its child explicitly.
    static std::optional<OutputPipe> create();

    PipeEnd read;
    PipeEnd write;
};

} // namespace larkvale::os
