/*
 * Checks how a product version string and the system's release data become the fields of the
 * configuration. The two string helpers are static and tested alone; init() is then run twice on
 * the single shared instance, first with a release file written by the test and then with a path
 * that does not exist. The default value is read before the first init(), so that test relies on
 * nothing having initialised the instance earlier in the same process.
 */
#include "app/config/platform_config.h"
#include "tests/common/coro_test.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace larkvale;
using larkvale::test::runTask;

TEST(PlatformConfig, SplitsTheProductVersion)
{
    using P = std::pair<QString, QString>;
    EXPECT_EQ(PlatformConfig::splitProductVersion(QStringLiteral("1.0.8+9")), P(QStringLiteral("1.0.8"), QStringLiteral("9")));
    EXPECT_EQ(PlatformConfig::splitProductVersion(QStringLiteral("2.1")), P(QStringLiteral("2.1"), QString()));
    EXPECT_EQ(PlatformConfig::splitProductVersion(QStringLiteral("+7")), P(QString(), QStringLiteral("7")));
    // The split is at the first plus sign, so later ones stay in the second part. With no plus,
    // the second part is empty.
    EXPECT_EQ(PlatformConfig::splitProductVersion(QStringLiteral("1+2+3")), P(QStringLiteral("1"), QStringLiteral("2+3")));
}

TEST(PlatformConfig, WindowsElevenIsNamedSo)
{
    // Both inputs carry the same name, so the build number alone decides: 22631 is renamed and
    // 19045 is left as it is.
    EXPECT_EQ(PlatformConfig::windowsProductName(QStringLiteral("Windows 10 Pro"), 22631), QStringLiteral("Windows 11 Pro"));
    EXPECT_EQ(PlatformConfig::windowsProductName(QStringLiteral("Windows 10 Pro"), 19045), QStringLiteral("Windows 10 Pro"));
}

TEST(PlatformConfig, InitFillsVersionAndSystem)
{
    PlatformConfig &config = PlatformConfig::instance();
    EXPECT_EQ(config.sysversion, QStringLiteral("1.0.0"));
    EXPECT_FALSE(config.devicemodel.isEmpty());
    EXPECT_EQ(config.channelId(), QStringLiteral("Windows"));

    QTemporaryDir dir;
    const QString release = dir.filePath(QStringLiteral("os-release"));
    QFile f(release);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // NAME must win over PRETTY_NAME, and VERSION over VERSION_ID. The values use both double and
    // single quotes, and neither kind may remain in the result.
    f.write("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
            "VERSION='12 (bookworm)'\nID=debian\n");
    // Closing flushes the buffered text to disk before init() reads the file.
    f.close();
    config.setOsReleasePath(release);
    runTask(config.init());
    // The build's product version is "1.0.8+9".
    EXPECT_EQ(config.versionName, QStringLiteral("1.0.8"));
    EXPECT_EQ(config.versionCode, QStringLiteral("9"));
    EXPECT_EQ(config.devicemodel, QStringLiteral("Debian GNU/Linux"));
    EXPECT_EQ(config.sysversion, QStringLiteral("12 (bookworm)"));

    config.setOsReleasePath(dir.filePath(QStringLiteral("missing")));
    runTask(config.init());
    // An unreadable release file empties both fields; the Debian values from the first run must
    // not survive.
    EXPECT_EQ(config.devicemodel, QString());
    EXPECT_EQ(config.sysversion, QString());
}
