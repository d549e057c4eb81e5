/*
 * Turns text into Base64 AES-256 ciphertext and back, with a key fixed at construction. Encryption
 * goes from UTF-8 through the cipher to Base64; decrypt reverses this and falls back to
 * old_decrypt when the CBC reading throws or gives no JSON. Both formats share runCipher and
 * differ in the cipher and in who strips the padding. Failures travel as std::runtime_error, which
 * decrypt relies on to choose the fallback.
 */
#include "app/utils/encrypt_utils.h"

#include "app/utils/app_settings.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace larkvale {

namespace {

constexpr int kKeyBytes = 32;
constexpr int kBlock = 16;
const unsigned char kZeroIv[kBlock] = {};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// One EVP pass; padding is the cipher's own (CBC) or none (CTR, whose padding we strip ourselves).
QByteArray runCipher(const EVP_CIPHER *cipher, bool encrypt, bool padding, const QByteArray &key,
                     const QByteArray &input)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw std::runtime_error("cipher context unavailable");
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, kZeroIv, encrypt ? 1 : 0) != 1)
        throw std::runtime_error("cipher init failed");
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
    // Padding adds at most one block, so this size covers update and final together: 32 input
    // bytes encrypt to 48 in CBC. The array is cut to the bytes really written at the end.
    QByteArray out(input.size() + kBlock, Qt::Uninitialized);
    int len1 = 0;
    int len2 = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &len1, reinterpret_cast<const unsigned char *>(input.constData()),
                         static_cast<int>(input.size())) != 1)
        throw std::runtime_error("cipher update failed");
    // With padding on, encryption writes the last padded block here, and decryption checks and
    // removes the padding, so a wrong key or format mostly fails at this call.
    if (EVP_CipherFinal_ex(ctx.get(), o + len1, &len2) != 1)
        throw std::runtime_error("bad padding or length");
    out.resize(len1 + len2);
    return out;
}

QByteArray decodeBase64(const QString &text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::runtime_error("not Base64");
    return *decoded;
}

QByteArray keyBytes(const QString &keyText)
{
    // EVP gets the key as a bare pointer and reads 32 bytes for AES-256, so the array must have
    // exactly that length. The cut counts bytes and may split a multi-byte character.
    QByteArray key = keyText.toUtf8().left(kKeyBytes);
    key.resize(kKeyBytes, '\0');
    return key;
}

} // namespace

EncryptUtils::EncryptUtils() : EncryptUtils(appSettings().value(setting_keys::localKey)) {}

EncryptUtils::EncryptUtils(const QString &keyText) : m_key(keyBytes(keyText)) {}

QString EncryptUtils::encrypt(const QString &text) const
{
    return QString::fromLatin1(runCipher(EVP_aes_256_cbc(), true, true, m_key, text.toUtf8()).toBase64());
}

// Text passed to encrypt must be JSON to be read back here: a plain word decrypts well but fails
// the JSON test and goes on to old_decrypt.
QString EncryptUtils::decrypt(const QString &text) const
{
    try {
        const QByteArray cipher = decodeBase64(text);
        if (cipher.isEmpty() || cipher.size() % kBlock != 0)
            throw std::runtime_error("bad length");
        const QString plain = QString::fromUtf8(runCipher(EVP_aes_256_cbc(), false, true, m_key, cipher));
        // A wrong format can still unpad by chance; only a JSON result proves the current format was read.
        if (!nlohmann::json::accept(plain.toStdString()))
            throw std::runtime_error("not JSON");
        return plain;
    } catch (const std::exception &) {
        // Input that isn't Base64 or has a bad length fails again there, and that second exception
        // is the one the caller sees.
        return old_decrypt(text);
    }
}

QString EncryptUtils::old_decrypt(const QString &text) const
{
    const QByteArray cipher = decodeBase64(text);
    if (cipher.isEmpty() || cipher.size() % kBlock != 0)
        throw std::runtime_error("earlier format: bad length");
    // OpenSSL's CTR counter is the 128-bit big-endian increment of the IV, as the earlier format used.
    QByteArray plain = runCipher(EVP_aes_256_ctr(), false, false, m_key, cipher);
    // The last byte tells how many bytes to drop. A 21-byte text was padded with 11 bytes of value
    // 11 to reach 32; the loop checks indexes 21 to 31 and the chop leaves 21. The length check
    // above guarantees that a last byte exists.
    const int pad = static_cast<unsigned char>(plain.back());
    if (pad < 1 || pad > kBlock)
        throw std::runtime_error("earlier format: bad padding");
    for (qsizetype i = plain.size() - pad; i < plain.size(); ++i) {
        if (static_cast<unsigned char>(plain[i]) != pad)
            throw std::runtime_error("earlier format: bad padding");
    }
    plain.chop(pad);
    return QString::fromUtf8(plain);
}

QString EncryptUtils::md5(const QString &text)
{
    const QByteArray data = text.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), digest, &len, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("md5 failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), static_cast<qsizetype>(len)).toHex());
}

} // namespace larkvale
