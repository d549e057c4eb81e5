// A program's output as the host reads it for the ready text, in pieces of any size: the scan says "ready" exactly
// from the piece that completes the first marker, and never holds more than a marker's length between pieces.
// Input: a byte choosing the marker (one of the programs' own, or the next bytes), then pieces, each a length byte
// followed by that many bytes.
#include "tests/fuzz/fuzz_check.h"

#include "host/tunnel/ready_scan.h"

#include <algorithm>
#include <string>

using larkvale::host::ReadyScan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view in = larkvale::fuzz::text(data, size);
    if (in.empty())
        return 0;
    const auto choice = static_cast<unsigned char>(in.front());
    in.remove_prefix(1);
    std::string marker;
    switch (choice % 3) {
    case 0:
        marker = "listening on";
        break;
    case 1:
        marker = "NOTICE(tun2socks): entering event loop";
        break;
    default: {
        const std::size_t n = std::min<std::size_t>(choice / 3 % 24, in.size());
        marker = std::string(in.substr(0, n));
        in.remove_prefix(n);
    }
    }

    ReadyScan scan(marker);
    std::string whole;
    bool seen = false;
    while (!in.empty()) {
        const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(in.front()), in.size() - 1);
        const std::string_view piece = in.substr(1, n);
        in.remove_prefix(1 + n);
        whole.append(piece);
        const bool ready = scan.feed(piece);
        seen = seen || whole.find(marker) != std::string::npos;
        FUZZ_CHECK(ready == seen);
        FUZZ_CHECK(scan.held() < std::max<std::size_t>(marker.size(), 1));
    }
    return 0;
}
