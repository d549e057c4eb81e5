#pragma once
// Where the remembered login password lives: the platform's credential store, never the preferences file.

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace larkvale {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Nothing when no secret is stored under the key or the store cannot be reached.
    virtual QCoro::Task<std::optional<QString>> readSecret(QString key) = 0;
    // False when the store cannot be reached (e.g. no keyring on a headless machine).
    virtual QCoro::Task<bool> writeSecret(QString key, QString secret) = 0;
    // True when nothing remains under the key afterwards.
    virtual QCoro::Task<bool> removeSecret(QString key) = 0;
};

} // namespace larkvale
