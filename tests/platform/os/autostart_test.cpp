// The start-at-login entry: where it goes, and an Exec line that starts exactly the program named, whatever its path.
#include "platform/os/autostart.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace larkvale {
namespace {

TEST(Autostart, TheEntryStartsExactlyTheProgramMinimisedAndGoesAwayAgain)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    struct Case {
        const char *program;
        const char *exec;
    };
    const Case cases[] = {
        {"/opt/larkvale/Larkvale", R"(Exec="/opt/larkvale/Larkvale" --minimized)"},
        {"/home/a b/Lark Vale/Larkvale", R"(Exec="/home/a b/Lark Vale/Larkvale" --minimized)"},
        // $, ` and " would be expanded or end the argument: escaped, and the backslash doubled for the file.
        {"/tmp/$HOME/`id`/\"q\"", R"(Exec="/tmp/\\$HOME/\\`id\\`/\\"q\\"" --minimized)"},
        {"/tmp/back\\slash", R"(Exec="/tmp/back\\\\slash" --minimized)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        const os::Autostart entry(QStringLiteral("larkvale"), QString::fromUtf8(c.program),
                                  QStringLiteral("Lark Vale"));
        EXPECT_EQ(entry.entryPath(), config.filePath(QStringLiteral("autostart/larkvale.desktop")));
        ASSERT_TRUE(entry.setEnabled(true));
        EXPECT_TRUE(entry.enabled());
        QFile f(entry.entryPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.exec))) << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("Type=Application")));
        ASSERT_TRUE(entry.setEnabled(false));
        EXPECT_FALSE(entry.enabled());
        EXPECT_TRUE(entry.setEnabled(false)) << "removing what is not there is no failure";
    }
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace larkvale
