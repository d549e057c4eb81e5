/*
 * Keeps secrets in a hash that lasts as long as the object. When unavailable, reads look like a
 * missing key, while removing an absent key from an available store still succeeds.
 */
#include "app/ui/controller/memory_credential_store.h"

namespace larkvale {

QCoro::Task<std::optional<QString>> MemoryCredentialStore::readSecret(QString key)
{
    const auto it = m_secrets.constFind(key);
    if (!m_available || it == m_secrets.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<bool> MemoryCredentialStore::writeSecret(QString key, QString secret)
{
    if (!m_available)
        co_return false;
    m_secrets.insert(key, secret);
    co_return true;
}

QCoro::Task<bool> MemoryCredentialStore::removeSecret(QString key)
{
    if (!m_available)
        co_return false;
    m_secrets.remove(key);
    co_return true;
}

} // namespace larkvale
