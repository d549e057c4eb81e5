/*
 * Reads, writes and removes secrets in the system's credential store through QtKeychain. Each
 * operation builds a job for the service name, runs it through one shared helper that suspends the
 * coroutine, and then turns the job's error into a plain result. Failures are logged and reported
 * by the return value.
 */
#include "app/ui/controller/keychain_credential_store.h"

#include "app/utils/log_utils.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace larkvale {

namespace {

// Starts the job and waits for its finished() signal without blocking the event loop.
QCoro::Task<void> runJob(QKeychain::Job *job)
{
    // The callers hold the job in a unique_ptr and read its error and text after it ends, so it
    // must not delete itself.
    job->setAutoDelete(false);
    // Without a usable secure backend the job fails; it does not fall back to storing the secret
    // unprotected.
    job->setInsecureFallback(false);
    // A backend may finish inside start(); note that before deciding to wait for the signal.
    bool finished = false;
    const auto connection = QObject::connect(job, &QKeychain::Job::finished, [&finished] { finished = true; });
    job->start();
    if (!finished)
        co_await qCoro(job, &QKeychain::Job::finished);
    // The lambda refers to a local of this coroutine, so the connection must not outlive it.
    QObject::disconnect(connection);
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::readSecret(QString key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    // A missing entry is an ordinary answer and is not logged. Callers get nullopt for both cases
    // and cannot tell them apart.
    if (job->error() != QKeychain::EntryNotFound)
        logger().w(QStringLiteral("credential store read failed: ") + job->errorString());
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainCredentialStore::writeSecret(QString key, QString secret)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(secret);
    co_await runJob(job.get());
    if (job->error() == QKeychain::NoError)
        co_return true;
    logger().w(QStringLiteral("credential store write failed: ") + job->errorString());
    co_return false;
}

QCoro::Task<bool> KeychainCredentialStore::removeSecret(QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    co_await runJob(job.get());
    // An absent entry counts as removed, so removing twice succeeds both times.
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        co_return true;
    logger().w(QStringLiteral("credential store remove failed: ") + job->errorString());
    co_return false;
}

} // namespace larkvale
