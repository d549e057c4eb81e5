/*
 * Reads, writes and closes a pipe descriptor with plain POSIX calls, hiding interrupted calls and
 * partial writes from the caller. An invalid end fails at once without a system call.
 */
#include "platform/os/pipe_end.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace larkvale::os {

std::ptrdiff_t PipeEnd::read(char *buffer, std::size_t size)
{
    if (!valid())
        return -1;
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(m_native), buffer, size);
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return -1;
    }
}

bool PipeEnd::write(const char *data, std::size_t size)
{
    if (!valid())
        return false;
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(m_native), data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // The kernel may take only part: if 4096 of 10000 bytes go out, the next round sends the
        // remaining 5904.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void PipeEnd::close()
{
    // The member is marked invalid as its value is taken, so a second close, or the destructor
    // after it, does nothing.
    if (valid())
        ::close(static_cast<int>(std::exchange(m_native, kInvalid)));
}

} // namespace larkvale::os
