#pragma once
// One end of an anonymous pipe, owned: closed when it goes out of scope.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace larkvale::os {

class PipeEnd {
public:
    // A file descriptor on POSIX; a HANDLE on Windows.
    using Native = std::intptr_t;

    PipeEnd() = default;
    explicit PipeEnd(Native native) : m_native(native) {}
    PipeEnd(PipeEnd &&other) noexcept : m_native(std::exchange(other.m_native, kInvalid)) {}
    PipeEnd &operator=(PipeEnd &&other) noexcept
    {
        if (this != &other) {
            close();
            m_native = std::exchange(other.m_native, kInvalid);
        }
        return *this;
    }
    PipeEnd(const PipeEnd &) = delete;
    PipeEnd &operator=(const PipeEnd &) = delete;
    ~PipeEnd() { close(); }

    bool valid() const { return m_native != kInvalid; }
    Native native() const { return m_native; }

    // Blocking read of up to size bytes: the count read, 0 at end of stream, -1 on failure.
    std::ptrdiff_t read(char *buffer, std::size_t size);
    // Writes all bytes; false on failure.
    bool write(const char *data, std::size_t size);
    void close();

    static constexpr Native kInvalid = -1;

private:
    Native m_native = kInvalid;
};

} // namespace larkvale::os
