#pragma once
// The host's diagnostic lines: written to standard output only when the console was asked for ("-d").

#include <functional>
#include <string_view>

namespace larkvale::host {

class HostConsole {
public:
    // The one place that decides whether host lines are visible.
    static void setEnabled(bool enabled);
    static bool enabled();
    // Writes the text as given (callers add their own line ends); safe from any thread.
    static void write(std::string_view text);
    // Test seam: every written text also goes here, console or not. Pass {} to remove.
    static void setTap(std::function<void(std::string_view)> tap);
};

} // namespace larkvale::host
