// The kernel's per-process files as the process finder reads them. Whoever runs a process chooses its command name
// (up to 15 bytes, anything but NUL, shown raw in "stat" and escaped in "status") and its executable's file name:
// neither may change the parent or the user ids read, and any text at all reads without a fault.
// Input: two ids and two user ids (4 bytes each), the state byte, the command name's length, then the name.
#include "tests/fuzz/fuzz_check.h"

#include "platform/os/proc_text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace proc = larkvale::os::proc;

namespace {

template<typename T> T take(std::string_view &in)
{
    T value{};
    const std::size_t n = std::min(in.size(), sizeof value);
    std::memcpy(&value, in.data(), n);
    in.remove_prefix(n);
    return value;
}

// As the kernel prints it (fs/proc/array.c): pid, "(comm)", state, ppid and the rest.
std::string statText(std::uint32_t pid, const std::string &comm, char state, std::uint32_t parent)
{
    return std::to_string(pid) + " (" + comm + ") " + state + ' ' + std::to_string(parent) +
           " 4242 4242 0 -1 4194560 115 0 0 0 0 0 0 0 20 0 1 0 12345 2256896 175 18446744073709551615 1 1 0 0 0 0 "
           "0 4096 0 0 0 0 17 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
}

// The name with the kernel's escapes for "status": a newline and a backslash.
std::string escaped(const std::string &comm)
{
    std::string out;
    for (const char c : comm) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

std::string statusText(const std::string &comm, std::uint32_t pid, std::uint32_t parent, std::uint32_t real,
                       std::uint32_t effective)
{
    const std::string ids = std::to_string(pid);
    return "Name:\t" + escaped(comm) + "\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t" + ids + "\nNgid:\t0\nPid:\t" +
           ids + "\nPPid:\t" + std::to_string(parent) + "\nTracerPid:\t0\nUid:\t" + std::to_string(real) + '\t' +
           std::to_string(effective) + '\t' + std::to_string(effective) + '\t' + std::to_string(effective) +
           "\nGid:\t100\t100\t100\t100\nFDSize:\t64\nGroups:\t100 \n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view raw = larkvale::fuzz::text(data, size);
    (void)proc::parentFromStat(raw);
    (void)proc::userIdsFromStatus(raw);
    const std::string_view base = proc::baseName(raw);
    FUZZ_CHECK(base.find('/') == std::string_view::npos && raw.ends_with(base));

    std::string_view in = raw;
    // Process ids stay below 2^22 on Linux; user ids are 32 bits.
    const std::uint32_t pid = take<std::uint32_t>(in) % (1u << 22);
    const std::uint32_t parent = take<std::uint32_t>(in) % (1u << 22);
    const auto real = take<std::uint32_t>(in);
    const auto effective = take<std::uint32_t>(in);
    static constexpr char kStates[] = "RSDTtXZPI";
    const char state = kStates[take<std::uint8_t>(in) % (sizeof kStates - 1)];
    const std::size_t length = std::min<std::size_t>(take<std::uint8_t>(in) % 16, in.size());
    std::string comm(in.substr(0, length));
    std::replace(comm.begin(), comm.end(), '\0', ' ');

    const auto readParent = proc::parentFromStat(statText(pid, comm, state, parent));
    FUZZ_CHECK(readParent && *readParent == parent);
    const auto ids = proc::userIdsFromStatus(statusText(comm, pid, parent, real, effective));
    FUZZ_CHECK(ids && ids->real == real && ids->effective == effective);

    // An executable's file name: whatever its owner called it, short of a '/', it is the name read back.
    const std::string file(in.substr(length));
    if (file.find('/') == std::string::npos)
        FUZZ_CHECK(proc::baseName("/home/someone/" + file) == file);
    return 0;
}
