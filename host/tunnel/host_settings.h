#pragma once
// The host's deployment settings: built-in values, overridable by larkvale.ini and LARKVALE_* variables.

#include "host/tunnel/config_cipher_defaults.h"

#include <optional>

namespace larkvale::host {

class HostSettings {
public:
    // Key and IV of the "config" file as 16 bytes each; nullopt when an override is not four hex words.
    static std::optional<config_cipher::Bytes> configKey();
    static std::optional<config_cipher::Bytes> configIv();
};

} // namespace larkvale::host
