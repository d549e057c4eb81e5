#include "app/utils/log_utils.h"

#include <QStringList>
#include <gtest/gtest.h>

using larkvale::Logger;
using larkvale::LogLevel;

TEST(Logger, PrefixesAreRightAlignedLevelNames)
{
    const std::pair<LogLevel, const char *> cases[] = {
        {LogLevel::Trace, "  TRACE "}, {LogLevel::Debug, "  DEBUG "}, {LogLevel::Info, "   INFO "},
        {LogLevel::Warning, "WARNING "}, {LogLevel::Error, "  ERROR "}, {LogLevel::Fatal, "  FATAL "},
    };
    QStringList lines;
    Logger log(true);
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
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_FALSE(log.development());
}
