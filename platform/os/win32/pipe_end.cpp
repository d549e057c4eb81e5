/*
 * Reads, writes and closes one pipe handle; on an invalid end reading and writing fail, while
 * closing does nothing.
 */
#include "platform/os/pipe_end.h"

#include <windows.h>

#include <utility>

namespace larkvale::os {

namespace {

HANDLE handleOf(PipeEnd::Native native)
{
    return reinterpret_cast<HANDLE>(native);
}

} // namespace

std::ptrdiff_t PipeEnd::read(char *buffer, std::size_t size)
{
    if (!valid())
        return -1;
    DWORD n = 0;
    const DWORD want = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (::ReadFile(handleOf(m_native), buffer, want, &n, nullptr))
        return static_cast<std::ptrdiff_t>(n);
    // Every writer has closed its end: the end of the stream, not a failure.
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

bool PipeEnd::write(const char *data, std::size_t size)
{
    if (!valid())
        return false;
    while (size > 0) {
        DWORD n = 0;
        const DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
        if (!::WriteFile(handleOf(m_native), data, chunk, &n, nullptr))
            return false;
        // WriteFile may take less than it was given; moving on by n leaves the rest for the next
        // round.
        data += n;
        size -= n;
    }
    return true;
}

void PipeEnd::close()
{
    // m_native becomes invalid as the handle is passed on, so a second close does nothing.
    if (valid())
        ::CloseHandle(handleOf(std::exchange(m_native, kInvalid)));
}

} // namespace larkvale::os
