#include "tools/standins/standin_behaviour.h"

#include <windows.h>

namespace larkvale::standins {

void StandinBehaviour::survivePipeClose() const
{
    // Nothing to do: a write into a pipe whose reader has gone fails on Windows, it raises no signal.
}

void StandinBehaviour::say(int fd, std::string_view text)
{
    // The inherited handles themselves, unbuffered; the C runtime's descriptors would translate line ends.
    const HANDLE out = ::GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (!out || out == INVALID_HANDLE_VALUE)
        return;
    while (!text.empty()) {
        DWORD n = 0;
        if (!::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) || n == 0)
            return;
        text.remove_prefix(n);
    }
}

} // namespace larkvale::standins
