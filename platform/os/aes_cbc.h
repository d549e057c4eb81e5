#pragma once
// The system's AES provider: AES-128 in CBC mode with PKCS#7 padding (CNG on Windows, OpenSSL elsewhere).

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace larkvale::os {

class AesCbc {
public:
    using Block = std::array<unsigned char, 16>;

    // The ciphertext, a whole block of padding when size is already a multiple of 16; nullopt when a step fails.
    static std::optional<std::vector<unsigned char>> encrypt(const Block &key, const Block &iv,
                                                             const unsigned char *data, std::size_t size)
    {
        return crypt(true, key, iv, data, size);
    }
    // The plaintext with its padding removed; nullopt when a step fails or the padding is not valid.
    static std::optional<std::vector<unsigned char>> decrypt(const Block &key, const Block &iv,
                                                             const unsigned char *data, std::size_t size)
    {
        return crypt(false, key, iv, data, size);
    }

private:
    // One source file per system defines it.
    static std::optional<std::vector<unsigned char>> crypt(bool encrypt, const Block &key, const Block &iv,
                                                           const unsigned char *data, std::size_t size);
};

} // namespace larkvale::os
