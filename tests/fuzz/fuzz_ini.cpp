// larkvale.ini as the host reads it (without Qt): any text reads; every value read is one line's, and the values
// written back as plain "key = value" lines read the same. The ready deadline read from any value stays in range.
#include "tests/fuzz/fuzz_check.h"

#include "host/tunnel/host_settings.h"
#include "platform/os/deployment_values.h"

#include <string>

using larkvale::host::HostSettings;
using larkvale::os::DeploymentValues;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(larkvale::fuzz::text(data, size));
    auto values = DeploymentValues::parseIni(text);

    std::string written = "[General]\n";
    for (auto it = values.begin(); it != values.end();) {
        const auto &[key, value] = *it;
        FUZZ_CHECK(!key.empty() && key.find('\n') == std::string::npos && value.find('\n') == std::string::npos);
        const auto seconds = HostSettings::readyDeadlineFrom(value).count();
        FUZZ_CHECK(seconds >= 1 && seconds <= 600);
        // A key of a section whose name begins as a comment or holds '=' cannot be written as one plain line; no
        // such key is ever looked up.
        if (key.front() == ';' || key.front() == '#' || key.find('=') != std::string::npos) {
            it = values.erase(it);
            continue;
        }
        written += key + " = \"" + value + "\"\n";
        ++it;
    }
    FUZZ_CHECK(DeploymentValues::parseIni(written) == values);
    return 0;
}
