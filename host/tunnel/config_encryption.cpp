/*
 * Encrypts the config text in memory first and writes the file last, so a missing key or IV or a
 * failed encryption returns before the path is touched.
 */
#include "host/tunnel/config_encryption.h"

#include "host/tunnel/host_settings.h"
#include "platform/os/aes_cbc.h"
#include "platform/os/private_file.h"

namespace larkvale::host {

// Empty text still encrypts one byte, the zero; 15 characters make 16 bytes, which PKCS#7 pads to
// 32.
std::optional<std::vector<unsigned char>> encryptConfig(const std::string &text, const config_cipher::Bytes &key,
                                                        const config_cipher::Bytes &iv)
{
    // The proxy expects the text's terminating zero inside the ciphertext.
    return os::AesCbc::encrypt(key, iv, reinterpret_cast<const unsigned char *>(text.c_str()), text.size() + 1);
}

bool writeEncryptedConfig(const std::string &text, const std::string &path)
{
    const auto key = HostSettings::configKey();
    const auto iv = HostSettings::configIv();
    if (!key || !iv)
        return false;
    const auto cipher = encryptConfig(text, *key, *iv);
    if (!cipher)
        return false;
    return os::PrivateFile::write(path, cipher->data(), cipher->size());
}

} // namespace larkvale::host
