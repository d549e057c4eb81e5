#include "host/tunnel/config_encryption.h"

#include "host/tunnel/host_settings.h"
#include "platform/os/private_file.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>

namespace larkvale::host {

std::optional<std::vector<unsigned char>> encryptConfig(const std::string &text, const config_cipher::Bytes &key,
                                                        const config_cipher::Bytes &iv)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) != 1)
        return std::nullopt;

    // The proxy expects the text's terminating zero inside the ciphertext.
    const auto *plain = reinterpret_cast<const unsigned char *>(text.c_str());
    const std::size_t plainSize = text.size() + 1;
    if (plainSize > static_cast<std::size_t>(INT32_MAX) - 32)
        return std::nullopt;

    std::vector<unsigned char> out(plainSize + 16);
    int n = 0;
    int tail = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &n, plain, static_cast<int>(plainSize)) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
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
