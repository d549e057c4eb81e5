/*
 * Decrypts the tunnel parameters by peeling off two layers of strict Base64 and then running
 * AES-256-CBC through OpenSSL's EVP interface. The one-argument overload takes key and IV from the
 * settings and passes them to the other, which reads no settings itself. Failures are thrown, so a
 * returned string comes from a decryption that ran to its end.
 */
#include "app/api/http/node_helper.h"

#include "app/utils/app_settings.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

// The tunnel parameters' decryption, apart from the requests so that it can be fuzzed on its own.
namespace larkvale::api {

namespace {

// Qt by default skips invalid characters, which would turn damaged input into different bytes;
// aborting reports it instead. The layer name serves the error message only.
QByteArray strictBase64(const QByteArray &text, const char *layer)
{
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::runtime_error(std::string("tunnel parameters: bad Base64 in the ") + layer + " layer");
    return *decoded;
}

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

QString NodeHelper::decryptAes256Cbc(const QString &text)
{
    const auto &settings = appSettings();
    return decryptAes256Cbc(text, settings.value(QString::fromLatin1(setting_keys::tunnelKey)).toLatin1(),
                            settings.value(QString::fromLatin1(setting_keys::tunnelIv)).toLatin1());
}

QString NodeHelper::decryptAes256Cbc(const QString &text, const QByteArray &key, const QByteArray &iv)
{
    // EVP reads 32 and 16 bytes through raw pointers without knowing the arrays' sizes, so shorter
    // texts must be refused before the init call.
    if (key.size() != 32 || iv.size() != 16)
        throw std::invalid_argument("tunnel parameters: the key must be 32 characters and the IV 16");
    // Outer layer: its bytes are read back as text, one character per byte.
    const QByteArray inner = strictBase64(text.toLatin1(), "outer");
    const QByteArray cipher = strictBase64(inner, "inner");

    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    // One block more than the ciphertext, the room EVP asks for; the true length is known only
    // after the final step.
    QByteArray plain(cipher.size() + EVP_MAX_BLOCK_LENGTH, '\0');
    int written = 0;
    int last = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    // The chain stops at the first failing step, and a null context is caught before its first
    // use. The final step writes behind the bytes already produced and checks the padding.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char *>(cipher.constData()),
                          static_cast<int>(cipher.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + written, &last) != 1) {
        throw std::runtime_error("tunnel parameters: decryption failed (bad padding)");
    }
    // Cuts off padding and spare room: 32 cipher bytes with 5 of padding give 16 + 11 = 27.
    plain.truncate(written + last);
    return QString::fromUtf8(plain);
}

} // namespace larkvale::api
