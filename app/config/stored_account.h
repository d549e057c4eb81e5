#pragma once
// The remembered login as the preferences keep it under "account": encrypted {"email", "password"} JSON.

#include <QString>

namespace larkvale {

struct StoredAccount {
    QString email;
    // Only earlier releases wrote the password here; it moves to the credential store when read.
    QString legacyPassword;

    // Throws std::exception when the value cannot be decrypted or is not such a JSON object.
    static StoredAccount fromStored(const QString &stored);
    // The value for an e-mail; the password is never written here.
    static QString toStored(const QString &email);
};

} // namespace larkvale
