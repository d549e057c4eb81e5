#pragma once
// The encrypted "config" file handed to the proxy: AES-128-CBC with PKCS#7 over the text and one zero byte.

#include "host/tunnel/config_cipher_defaults.h"

#include <optional>
#include <string>
#include <vector>

namespace larkvale::host {

// The ciphertext of `text` followed by one zero byte; nullopt when a cryptographic step fails.
std::optional<std::vector<unsigned char>> encryptConfig(const std::string &text, const config_cipher::Bytes &key,
                                                        const config_cipher::Bytes &iv);

// Encrypts with the host's key and IV and replaces `path` whole (owner-only). False when encryption fails or the
// file cannot be written; `path` is then left as it was.
bool writeEncryptedConfig(const std::string &text, const std::string &path);

} // namespace larkvale::host
