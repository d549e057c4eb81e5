#pragma once
// Protects local texts (remembered login, host list) as Base64 AES-256 ciphertext; also reads the earlier format.

#include <QByteArray>
#include <QString>

namespace larkvale {

class EncryptUtils {
public:
    // Key text from the "local_key" setting.
    EncryptUtils();
    // For tests and tools: an explicit key text (its first 32 UTF-8 bytes, zero-filled when shorter).
    explicit EncryptUtils(const QString &keyText);

    // AES-256-CBC, zero IV, PKCS#7, standard Base64.
    QString encrypt(const QString &text) const;
    // The current format when it yields JSON, otherwise the earlier counter-mode format.
    // Throws std::runtime_error when neither can be read.
    QString decrypt(const QString &text) const;
    // The earlier format only: AES-256-CTR from a zero counter block, PKCS#7 padding. Throws std::runtime_error.
    QString old_decrypt(const QString &text) const;

    // MD5 of the UTF-8 bytes: 32 lower-case hexadecimal digits.
    static QString md5(const QString &text);

private:
    QByteArray m_key;
};

} // namespace larkvale
