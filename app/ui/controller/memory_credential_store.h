#pragma once
// An in-memory credential store for tests and for machines that should not reach the keyring.

#include "app/ui/controller/credential_store.h"

#include <QHash>

namespace larkvale {

class MemoryCredentialStore : public CredentialStore {
public:
    // available = false behaves like a machine without a credential store: every write fails.
    explicit MemoryCredentialStore(bool available = true) : m_available(available) {}

    QCoro::Task<std::optional<QString>> readSecret(QString key) override;
    QCoro::Task<bool> writeSecret(QString key, QString secret) override;
    QCoro::Task<bool> removeSecret(QString key) override;

    const QHash<QString, QString> &secrets() const { return m_secrets; }

private:
    bool m_available;
    QHash<QString, QString> m_secrets;
};

} // namespace larkvale
