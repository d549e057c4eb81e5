#pragma once
// Runs one of the system's network tools (ip, nft) with fixed arguments and text on its input.

#include <string>
#include <vector>

namespace larkvale::tun {

struct CommandResult {
    int status = -1;    // the exit code; -1 when it could not run or was killed
    std::string output; // standard output and error together
};

// `tool` is looked up in the system's administration directories only, never through PATH: it runs with
// administrator rights.
CommandResult runTool(const std::string &tool, const std::vector<std::string> &args, const std::string &input = {});

} // namespace larkvale::tun
