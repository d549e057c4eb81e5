// The credential stores: the in-memory double and the platform one (whatever this machine offers).
#include "app/ui/controller/keychain_credential_store.h"
#include "app/ui/controller/memory_credential_store.h"
#include "tests/common/coro_test.h"

#include <QUuid>
#include <gtest/gtest.h>

using larkvale::test::runTask;

TEST(CredentialStore, MemoryStoreWithAndWithoutAStore)
{
    larkvale::MemoryCredentialStore store;
    EXPECT_EQ(runTask(store.readSecret(QStringLiteral("k"))), std::nullopt);
    EXPECT_TRUE(runTask(store.writeSecret(QStringLiteral("k"), QStringLiteral("s"))));
    EXPECT_EQ(runTask(store.readSecret(QStringLiteral("k"))), QStringLiteral("s"));
    EXPECT_TRUE(runTask(store.removeSecret(QStringLiteral("k"))));
    EXPECT_EQ(runTask(store.readSecret(QStringLiteral("k"))), std::nullopt);

    larkvale::MemoryCredentialStore none(false);
    EXPECT_FALSE(runTask(none.writeSecret(QStringLiteral("k"), QStringLiteral("s"))));
    EXPECT_EQ(runTask(none.readSecret(QStringLiteral("k"))), std::nullopt);
}

TEST(CredentialStore, KeychainStoreAnswersConsistentlyWithOrWithoutABackend)
{
    // A headless machine has no Secret Service: writes then fail and nothing can be read back; with one, the
    // secret round-trips. Either way every job finishes.
    larkvale::KeychainCredentialStore store(QStringLiteral("larkvale-test-") + QUuid::createUuid().toString());
    const bool written = runTask(store.writeSecret(QStringLiteral("account"), QStringLiteral("pw")));
    const auto read = runTask(store.readSecret(QStringLiteral("account")));
    if (written)
        EXPECT_EQ(read, QStringLiteral("pw"));
    else
        EXPECT_EQ(read, std::nullopt);
    EXPECT_EQ(runTask(store.removeSecret(QStringLiteral("account"))), written);
    EXPECT_EQ(runTask(store.readSecret(QStringLiteral("account"))), std::nullopt);
}
