#pragma once
// Starts a program from a given directory with its output joined into a pipe and no standard input.

#include "platform/os/pipe_end.h"
#include "platform/os/process_handle.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace larkvale::os {

class ProcessLauncher {
public:
    // Runs `directory`/`fileName` with `directory` as its working directory. `arguments` is command-line text
    // (words split at blanks, double quotes group). Standard output and standard error go to `output`; standard
    // input is empty. Null when the program cannot be started.
    static std::shared_ptr<ProcessHandle> start(const std::string &directory, const std::string &fileName,
                                                std::string_view arguments, const PipeEnd &output);

    // The words of a command line: blanks separate, a double-quoted stretch keeps its blanks, quotes are dropped.
    static std::vector<std::string> splitCommandLine(std::string_view text);
};

} // namespace larkvale::os
