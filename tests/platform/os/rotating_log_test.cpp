// The bounded log on disk: it rotates at its size, never holds more than three files' worth, keeps the newest lines
// and lets nobody but its owner read it.
#include "platform/os/rotating_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace larkvale {
namespace {

TEST(RotatingLog, RotatesAtItsBoundKeepsTheNewestLinesAndIsOwnerOnly)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Neither level of this path exists yet, so the first append can succeed only if the log makes
    // the directories itself.
    const QString dir = home.filePath(QStringLiteral("state/larkvale"));
    os::RotatingLog log(dir, QStringLiteral("larkvale.log"), 4096);
    // Each append carries 47 to 49 characters, 48,890 in all, against a ceiling of 3 * 4096 =
    // 12,288 bytes, so the oldest lines have to be dropped along the way.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(log.append(QStringLiteral("line %1 ").arg(i) + QString(40, u'x')));

    qint64 total = 0;
    for (const QString &path : log.files()) {
        const QFileInfo info(path);
        ASSERT_TRUE(info.exists()) << path.toStdString();
        EXPECT_LE(info.size(), 4096);
        EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions());
        total += info.size();
    }
    EXPECT_LE(total, 3 * 4096);
    EXPECT_EQ(QFile(dir).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther), QFileDevice::Permissions());
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/larkvale.log.3")));
    const QString text = log.contents();
    EXPECT_TRUE(text.contains(QStringLiteral("line 999 ")));
    EXPECT_FALSE(text.contains(QStringLiteral("line 0 ")));
    // Oldest first.
    EXPECT_LT(text.indexOf(QStringLiteral("line 900 ")), text.indexOf(QStringLiteral("line 999 ")));
}

TEST(RotatingLog, AnUnwritablePlaceIsToldNotThrown)
{
    QTemporaryDir home;
    // A plain file where a parent directory is needed makes the failure certain even for root,
    // whom permission bits would not stop.
    QFile blocker(home.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    os::RotatingLog log(blocker.fileName() + QStringLiteral("/larkvale"), QStringLiteral("larkvale.log"), 4096);
    EXPECT_FALSE(log.append(QStringLiteral("nowhere")));
    EXPECT_TRUE(log.contents().isEmpty());
}

} // namespace
} // namespace larkvale
