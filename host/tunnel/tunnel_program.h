#pragma once
// One outside program of the tunnel: how it is started, how it says it is ready, and the handle we hold on it.

#include "platform/os/process_slot.h"

#include <string>

namespace larkvale::host {

struct TunnelProgram {
    // The executable's file name: the first word of its command line and the name searched among processes.
    std::string name;
    // Appended to the name after one space; begins with a space itself.
    std::string arguments;
    // Its appearance anywhere in the output means the program is ready.
    std::string readyMarker;
    // The held handle: empty, the started process or one found running. Read and replaced atomically; it stays
    // held after the program ended, so stopping it again is harmless. (The output pipe lives only as long as one
    // start reads it, so overlapping starts never share pipe ends.)
    os::ProcessSlot processInfo;
};

} // namespace larkvale::host
