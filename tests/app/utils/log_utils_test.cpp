/*
 * Checks which lines a Logger passes on and how they look. Each test gives its own Logger an
 * output callback that appends to a local list, logs some messages and compares the list. Whether
 * a line appears depends on the constructor's flag, the debug switch and the level; a line that
 * does appear carries a level prefix and has secrets and the names in email addresses masked.
 */
#include "app/utils/log_utils.h"

#include <QStringList>
#include <gtest/gtest.h>

using larkvale::Logger;
using larkvale::LogLevel;

TEST(Logger, PrefixesAreRightAlignedLevelNames)
{
    const std::pair<LogLevel, const char *> cases[] = {
        {LogLevel::Trace, "  TRACE "},   {LogLevel::Debug, "  DEBUG "}, {LogLevel::Info, "   INFO "},
        {LogLevel::Warning, "WARNING "}, {LogLevel::Error, "  ERROR "}, {LogLevel::Fatal, "  FATAL "},
    };
    QStringList lines;
    Logger log(true);
    // Without this the Trace and Debug lines would be dropped, leaving four lines instead of six.
    log.setDebugEnabled(true);
    log.setOutput([&lines](const QString &line) { lines << line; });
    for (const auto &[level, prefix] : cases) {
        EXPECT_EQ(Logger::prefix(level), QLatin1String(prefix));
        log.log(level, QStringLiteral("msg"));
    }
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[1], QStringLiteral("  DEBUG msg"));
    EXPECT_EQ(lines[3], QStringLiteral("WARNING msg"));
}

TEST(Logger, ReleaseLoggerPrintsNothing)
{
    QStringList lines;
    Logger log(false);
    log.setOutput([&lines](const QString &line) { lines << line; });
    log.t(QStringLiteral("a"));
    log.d(QStringLiteral("b"));
    log.i(QStringLiteral("c"));
    log.w(QStringLiteral("d"));
    log.e(QStringLiteral("e"));
    log.f(QStringLiteral("f"));
    // With false given to the constructor, even Error and Fatal are dropped.
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(log.development());
}

TEST(Logger, DebugAndTraceLinesOnlyWhenAskedFor)
{
    QStringList lines;
    Logger log(true);
    log.setOutput([&lines](const QString &line) { lines << line; });
    log.t(QStringLiteral("t"));
    log.d(QStringLiteral("d"));
    log.i(QStringLiteral("i"));
    EXPECT_EQ(lines, QStringList{QStringLiteral("   INFO i")});
    EXPECT_FALSE(log.enabled(LogLevel::Debug));
    log.setDebugEnabled(true);
    log.d(QStringLiteral("d"));
    // These are the Info line and the new Debug line; the messages dropped earlier are not printed
    // afterwards.
    EXPECT_EQ(lines.size(), 2);
}

TEST(Logger, RegisteredSecretsAndEmailAddressesNeverReachALine)
{
    QStringList lines;
    Logger log(true);
    log.setDebugEnabled(true);
    log.setOutput([&lines](const QString &line) { lines << line; });
    log.addSecret(QStringLiteral("k3y+of/session=="));
    log.addSecret(QStringLiteral("abc")); // too short to hide without hiding words
    log.d(QStringLiteral("key k3y+of/session== and k3y%2Bof%2Fsession%3D%3D in an address, abc stays"));
    log.d(QStringLiteral("user Someone.Else@mail.example.org and someone.else%40mail.example.org"));
    // A line that holds half a character (text cut between the two halves of a surrogate pair).
    const QString cut = QString::fromUtf8("\xf3\xb8\xb8\xb8").left(1);
    // Masking must still work after such a character. Only the end of this line is compared below,
    // so how the half character is printed stays open.
    log.d(cut + QStringLiteral(" user someone.else@mail.example.org"));
    ASSERT_EQ(lines.size(), 3);
    // The secret is hidden both as registered and percent-encoded, where + / = become %2B %2F %3D.
    EXPECT_EQ(lines[0], QStringLiteral("  DEBUG key <hidden> and <hidden> in an address, abc stays"));
    EXPECT_EQ(lines[1], QStringLiteral("  DEBUG user S***@mail.example.org and s***%40mail.example.org"));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" user s***@mail.example.org"))) << lines[2].toStdString();
}
