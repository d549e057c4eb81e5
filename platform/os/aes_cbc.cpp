/*
 * Runs AES-128-CBC over a whole buffer in one call, the flag choosing the direction, through
 * OpenSSL's init, update and final steps. The context is freed on every return path.
 */
#include "platform/os/aes_cbc.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace larkvale::os {

std::optional<std::vector<unsigned char>> AesCbc::crypt(bool encrypt, const Block &key, const Block &iv,
                                                        const unsigned char *data, std::size_t size)
{
    // EVP counts in int; one block of room for the padding.
    if (size > static_cast<std::size_t>(INT_MAX) - 32)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Encrypting 16 bytes needs 32: the data block plus a full block of padding; 5 bytes need only
    // 16.
    std::vector<unsigned char> out(size + 16);
    int n = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n, data, static_cast<int>(size)) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        return std::nullopt;
    // Cut to what was really written; after decryption that excludes the padding.
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

} // namespace larkvale::os
