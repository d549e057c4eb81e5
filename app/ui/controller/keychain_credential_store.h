#pragma once
// Credential store on QtKeychain: the Secret Service here, the Windows credential manager there.

#include "app/ui/controller/credential_store.h"

namespace larkvale {

class KeychainCredentialStore : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("Larkvale"));

    QCoro::Task<std::optional<QString>> readSecret(QString key) override;
    QCoro::Task<bool> writeSecret(QString key, QString secret) override;
    QCoro::Task<bool> removeSecret(QString key) override;

private:
    QString m_service;
};

} // namespace larkvale
