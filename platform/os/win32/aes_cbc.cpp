/*
 * Encrypts or decrypts one whole buffer with AES in CBC mode and block padding through Windows
 * CNG. The key is made first, then switched to CBC, and after that the same CNG call is made
 * twice: once without an output buffer to learn the size, once to do the work. When a step fails
 * the result is nullopt, so a caller never sees partial output.
 */
#include "platform/os/aes_cbc.h"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <climits>
#include <vector>

namespace larkvale::os {

namespace {

// Releases the key, its object and the algorithm on every path.
class AesKey {
public:
    // A failed step just returns and leaves m_key null, which is why crypt tests key() before it
    // goes on.
    AesKey(const AesCbc::Block &key)
    {
        if (!BCRYPT_SUCCESS(
                ::BCryptOpenAlgorithmProvider(&m_algorithm, BCRYPT_AES_ALGORITHM, MS_PRIMITIVE_PROVIDER, 0)))
            return;
        DWORD objectLength = 0;
        ULONG got = 0;
        if (!BCRYPT_SUCCESS(::BCryptGetProperty(m_algorithm, BCRYPT_OBJECT_LENGTH,
                                                reinterpret_cast<PUCHAR>(&objectLength), sizeof objectLength, &got, 0)))
            return;
        m_object.resize(objectLength);
        if (!BCRYPT_SUCCESS(::BCryptGenerateSymmetricKey(m_algorithm, &m_key, m_object.data(), objectLength,
                                                         const_cast<PUCHAR>(key.data()), key.size(), 0)))
            m_key = nullptr;
    }
    // The key goes before the provider it came from, and m_object is freed only after this body
    // has run, because CNG works in that memory until the key is destroyed.
    ~AesKey()
    {
        if (m_key)
            ::BCryptDestroyKey(m_key);
        if (m_algorithm)
            ::BCryptCloseAlgorithmProvider(m_algorithm, 0);
    }
    AesKey(const AesKey &) = delete;
    AesKey &operator=(const AesKey &) = delete;

    BCRYPT_ALG_HANDLE algorithm() const { return m_algorithm; }
    BCRYPT_KEY_HANDLE key() const { return m_key; }

private:
    BCRYPT_ALG_HANDLE m_algorithm = nullptr;
    BCRYPT_KEY_HANDLE m_key = nullptr;
    std::vector<UCHAR> m_object;
};

} // namespace

std::optional<std::vector<unsigned char>> AesCbc::crypt(bool encrypt, const Block &key, const Block &iv,
                                                        const unsigned char *data, std::size_t size)
{
    // CNG counts in ULONG; one block of room for the padding.
    if (size > ULONG_MAX - 32)
        return std::nullopt;
    AesKey aes(key);
    if (!aes.key())
        return std::nullopt;
    // The IV buffer is sized by the provider's block length; CNG overwrites it as it chains.
    DWORD blockLength = 0;
    ULONG got = 0;
    if (!BCRYPT_SUCCESS(::BCryptGetProperty(aes.algorithm(), BCRYPT_BLOCK_LENGTH,
                                            reinterpret_cast<PUCHAR>(&blockLength), sizeof blockLength, &got, 0)) ||
        blockLength != iv.size())
        return std::nullopt;
    std::vector<UCHAR> chain(iv.begin(), iv.end());
    // Set on the key: the mode of the algorithm handle is copied into a key only when the key is made.
    if (!BCRYPT_SUCCESS(::BCryptSetProperty(aes.key(), BCRYPT_CHAINING_MODE,
                                            reinterpret_cast<PUCHAR>(const_cast<wchar_t *>(BCRYPT_CHAIN_MODE_CBC)),
                                            sizeof(BCRYPT_CHAIN_MODE_CBC), 0)))
        return std::nullopt;

    // The CNG signature takes a non-const pointer, yet the input is only read.
    auto *input = const_cast<PUCHAR>(data);
    const auto inputSize = static_cast<ULONG>(size);
    ULONG outputSize = 0;
    // With a null output CNG only reports the size and leaves chain alone, so the second call
    // still starts from the caller's IV.
    const NTSTATUS sized = encrypt ? ::BCryptEncrypt(aes.key(), input, inputSize, nullptr, chain.data(), blockLength,
                                                     nullptr, 0, &outputSize, BCRYPT_BLOCK_PADDING)
                                   : ::BCryptDecrypt(aes.key(), input, inputSize, nullptr, chain.data(), blockLength,
                                                     nullptr, 0, &outputSize, BCRYPT_BLOCK_PADDING);
    if (!BCRYPT_SUCCESS(sized))
        return std::nullopt;
    // Encrypting adds 1 to 16 bytes of padding: 20 bytes become 32, and 16 bytes also become 32.
    // For decryption this size is an upper bound, since the padding is known only once the data is
    // decrypted.
    std::vector<unsigned char> out(outputSize);
    ULONG written = 0;
    const NTSTATUS done = encrypt ? ::BCryptEncrypt(aes.key(), input, inputSize, nullptr, chain.data(), blockLength,
                                                    out.data(), outputSize, &written, BCRYPT_BLOCK_PADDING)
                                  : ::BCryptDecrypt(aes.key(), input, inputSize, nullptr, chain.data(), blockLength,
                                                    out.data(), outputSize, &written, BCRYPT_BLOCK_PADDING);
    if (!BCRYPT_SUCCESS(done))
        return std::nullopt;
    // Decrypting those 32 bytes writes 20, so the unused tail is cut off.
    out.resize(written);
    return out;
}

} // namespace larkvale::os
