// The single-instance socket: no other user can take its place first, whatever the environment says.
#include "platform/os/single_instance.h"
#include "tests/common/coro_test.h"
#include "tests/common/system_access.h"
#include "tests/common/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using larkvale::os::SingleInstance;
using larkvale::test::TempDir;

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const QString kName = QStringLiteral("Lark Vale test");

// Sets or removes an environment variable, restoring the old value when it goes.
class EnvOverride {
public:
    EnvOverride(const char *name, const std::optional<std::string> &value) : m_name(name)
    {
        // The old value is copied into a string before the variable changes, because the pointer
        // from getenv may not survive the change.
        if (const char *old = std::getenv(name))
            m_old = old;
        if (value)
            larkvale::test::setEnv(name, *value);
        else
            larkvale::test::unsetEnv(name);
    }
    ~EnvOverride()
    {
        if (m_old)
            larkvale::test::setEnv(m_name.c_str(), *m_old);
        else
            larkvale::test::unsetEnv(m_name.c_str());
    }

private:
    std::string m_name;
    // Empty means the variable was not set at all, which is different from set to an empty string;
    // the destructor then removes it again.
    std::optional<std::string> m_old;
};

// With effective user id 1000 this gives "Lark Vale test-1000", the file name at which the traps
// listen.
QString socketName()
{
    return kName + QLatin1Char('-') + QString::number(::geteuid());
}

// A listener that never answers, where an instance of ours would have put its socket.
std::unique_ptr<QLocalServer> silentListener(const QString &path)
{
    auto server = std::make_unique<QLocalServer>();
    // A socket file left at the path would make listen() fail, so it is removed first. The caller
    // has to keep the returned server, since destroying it ends the listening.
    QLocalServer::removeServer(path);
    EXPECT_TRUE(server->listen(path)) << path.toStdString();
    return server;
}

bool privateToUs(const QString &dir)
{
    // lstat does not follow a symbolic link, so a link fails the directory test even when it leads
    // to a private directory. The mask 077 refuses any right for group or others: 0700 passes,
    // while 0750 leaves 050 and fails.
    struct stat st {};
    return ::lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

enum class Trap { SocketAtTheSharedName, ForeignDirectory, LinkedDirectory, SharedRuntimeDirectory };

struct TrapCase {
    const char *name;
    Trap trap;
    bool needsRoot;
};

class SingleInstanceTrapTest : public ::testing::TestWithParam<TrapCase> {};

} // namespace

// Each case prepares a directory, puts a silent listener at trapPath and only then starts the
// instance. The start has to come out as primary without settling on that socket, and any socket
// it does use must lie in a private directory.
TEST_P(SingleInstanceTrapTest, ASocketLaidOutByAnotherUserNeitherStopsNorHoldsTheStart)
{
    const auto &c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "handing a directory to another user needs root";
    TempDir base;
    ASSERT_TRUE(base.isValid());
    const QString tmp = QString::fromStdString(base.path());
    fs::permissions(base.path(), fs::perms::all); // a shared temporary directory, like /tmp
    EnvOverride tmpdir("TMPDIR", base.path());
    // Filled inside the switch, because the value differs by case, yet declared out here so that
    // the override lasts until the test ends.
    std::optional<EnvOverride> runtime;
    const QString ownDir = QDir(tmp).filePath(QStringLiteral("larkvale-") + QString::number(::geteuid()));
    QString trapPath;

    switch (c.trap) {
    case Trap::SocketAtTheSharedName:
        // The name a start without a runtime directory used to take, right in the shared directory.
        runtime.emplace("XDG_RUNTIME_DIR", std::nullopt);
        trapPath = QDir(tmp).filePath(socketName());
        break;
    case Trap::ForeignDirectory:
        runtime.emplace("XDG_RUNTIME_DIR", std::nullopt);
        ASSERT_TRUE(QDir().mkdir(ownDir));
        // mkdir is subject to the umask, so the open mode is set explicitly.
        fs::permissions(ownDir.toStdString(), fs::perms::all);
        trapPath = QDir(ownDir).filePath(socketName());
        break;
    // The listener sits in the real directory and the link leads there, so one socket can be
    // reached under two different paths.
    case Trap::LinkedDirectory: {
        runtime.emplace("XDG_RUNTIME_DIR", std::nullopt);
        const QString elsewhere = QDir(tmp).filePath(QStringLiteral("elsewhere"));
        ASSERT_TRUE(QDir().mkdir(elsewhere));
        fs::create_directory_symlink(elsewhere.toStdString(), ownDir.toStdString());
        trapPath = QDir(elsewhere).filePath(socketName());
        break;
    }
    case Trap::SharedRuntimeDirectory: {
        const QString shared = QDir(tmp).filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkdir(shared));
        fs::permissions(shared.toStdString(), fs::perms::all);
        runtime.emplace("XDG_RUNTIME_DIR", shared.toStdString());
        trapPath = QDir(shared).filePath(socketName());
        break;
    }
    }
    // Held in a variable so that it goes on listening while the instance starts below.
    const auto trap = silentListener(trapPath);
    if (c.trap == Trap::ForeignDirectory) {
        // Only root may give files away, hence needsRoot for this case. Both the socket and its
        // directory change owner, as if the other user had made them.
        ASSERT_EQ(::chown(QFile::encodeName(trapPath).constData(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(QFile::encodeName(ownDir).constData(), kNobody, kNobody), 0);
    }

    SingleInstance instance(kName);
    EXPECT_TRUE(instance.becomePrimary());
    // Comparing text is not enough for LinkedDirectory, where a name through the link differs from
    // trapPath but reaches the same socket. The lstat in privateToUs catches that. An empty name
    // is accepted as a primary without a socket.
    EXPECT_NE(instance.serverName(), trapPath);
    // Wherever it went, nobody else could have been there first.
    if (!instance.serverName().isEmpty()) {
        EXPECT_TRUE(privateToUs(QFileInfo(instance.serverName()).path())) << instance.serverName().toStdString();
    }
}

// The last argument turns the name of each case into the suffix of its test, so a name has to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Traps, SingleInstanceTrapTest,
                         ::testing::Values(TrapCase{"SocketAtTheSharedName", Trap::SocketAtTheSharedName, false},
                                           TrapCase{"ForeignDirectory", Trap::ForeignDirectory, true},
                                           TrapCase{"LinkedDirectory", Trap::LinkedDirectory, false},
                                           TrapCase{"SharedRuntimeDirectory", Trap::SharedRuntimeDirectory, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SingleInstance, WithoutARuntimeDirectoryASecondStartStillFindsTheFirstInItsPrivateDirectory)
{
    TempDir base;
    ASSERT_TRUE(base.isValid());
    EnvOverride tmpdir("TMPDIR", base.path());
    EnvOverride runtime("XDG_RUNTIME_DIR", std::nullopt);

    SingleInstance first(kName);
    ASSERT_TRUE(first.becomePrimary());
    EXPECT_TRUE(privateToUs(QFileInfo(first.serverName()).path())) << first.serverName().toStdString();
    int shown = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&shown] { ++shown; });

    // The second start waits for the answer, so it runs on a thread of its own while the first one serves.
    std::atomic<int> secondIsPrimary{-1};
    std::thread second([&] {
        SingleInstance again(kName);
        // The starting value -1 means no answer yet, 0 that the second start gave way and 1 that
        // it became primary too.
        secondIsPrimary = again.becomePrimary() ? 1 : 0;
    });
    const bool answered = larkvale::test::spinUntil([&] { return secondIsPrimary != -1; });
    // Joined before the assertion, because a failing ASSERT returns from the test and destroying a
    // thread that is still joinable ends the whole program.
    second.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(secondIsPrimary, 0);
    // Giving way is not enough: the second start must also have asked the first to show itself.
    EXPECT_TRUE(larkvale::test::spinUntil([&] { return shown > 0; }));
}
