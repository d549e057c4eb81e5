#include "platform/os/output_pipe.h"

#include <windows.h>

namespace larkvale::os {

std::optional<OutputPipe> OutputPipe::create()
{
    // Neither end is inheritable: a process started concurrently on another thread must not keep our write end
    // open, or a reader would never see the end of the stream when its own child dies. The launcher hands the
    // write end to its one child explicitly.
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, 0))
        return std::nullopt;
    OutputPipe pipe;
    pipe.read = PipeEnd(reinterpret_cast<PipeEnd::Native>(read));
    pipe.write = PipeEnd(reinterpret_cast<PipeEnd::Native>(write));
    return pipe;
}

} // namespace larkvale::os
