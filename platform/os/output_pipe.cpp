#include "platform/os/output_pipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace larkvale::os {

std::optional<OutputPipe> OutputPipe::create()
{
    // Close-on-exec on both ends: a program started concurrently on another thread must not keep our write end
    // open, or a reader would never see the end of the stream when its own child dies.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    OutputPipe pipe;
    pipe.read = PipeEnd(fds[0]);
    pipe.write = PipeEnd(fds[1]);
    return pipe;
}

} // namespace larkvale::os
