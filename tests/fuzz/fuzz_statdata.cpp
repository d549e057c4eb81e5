// The statistics datagram of the tunnel proxy; a report written out reads back equal.
#include "tests/fuzz/fuzz_check.h"

#include "app/api/vpn/statdata.h"

using larkvale::Statdata;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const Statdata report = Statdata::fromDatagram(larkvale::fuzz::bytes(data, size));
        FUZZ_CHECK(Statdata::fromDatagram(QByteArray::fromStdString(report.toJson().dump())) == report);
    } catch (const std::exception &) {
    }
    return 0;
}
