#pragma once
// What the host reads from its command line: the console switch and the arguments for the application.

#include <QStringList>

namespace larkvale::host {

class CommandLine {
public:
    // Host lines are shown only for exactly one argument "-d".
    static bool consoleRequested(int argc, const char *const *argv);
    // "--minimized" anywhere: the window starts minimised (the start at login), reached from the tray.
    static bool minimizedRequested(int argc, const char *const *argv);
    // Every argument after the program name, as given; one that is not valid UTF-8 becomes empty.
    static QStringList entryArguments(int argc, const char *const *argv);
};

} // namespace larkvale::host
