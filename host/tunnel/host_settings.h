#pragma once
// The host's deployment settings: built-in values, overridable by larkvale.ini and LARKVALE_* variables.

#include "host/tunnel/config_cipher_defaults.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace larkvale::host {

class HostSettings {
public:
    // Key and IV of the "config" file as 16 bytes each; nullopt when an override is not four hex words.
    static std::optional<config_cipher::Bytes> configKey();
    static std::optional<config_cipher::Bytes> configIv();
    // How long an outside program may take to print its ready text ("program_ready_seconds", 15 by default; a
    // value that is not a whole number from 1 to 600 keeps the default).
    static std::chrono::seconds programReadyDeadline();
    // That setting's text as a deadline.
    static std::chrono::seconds readyDeadlineFrom(std::string_view text);

    static constexpr const char *kReadySetting = "program_ready_seconds";
};

} // namespace larkvale::host
