#include "app/utils/log_utils.h"

#include "platform/os/rotating_log.h"

#include <QRegularExpression>
#include <QUrl>

#include <cstdio>

namespace larkvale {

Logger::Logger(bool development) : m_development(development)
{
}

QString Logger::prefix(LogLevel level)
{
    static const char *const names[] = {"TRACE", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL"};
    return QString::fromLatin1(names[static_cast<int>(level)]).rightJustified(7, u' ') + u' ';
}

bool Logger::enabled(LogLevel level) const
{
    return (m_development || m_file) && (m_debug || level >= LogLevel::Info);
}

void Logger::addSecret(const QString &value)
{
    // Short values would hide ordinary words; none of the secrets is that short.
    constexpr qsizetype kShortest = 6;
    constexpr qsizetype kKept = 64;
    if (value.size() < kShortest || m_secrets.contains(value))
        return;
    m_secrets.append(value);
    if (m_secrets.size() > kKept)
        m_secrets.removeFirst();
}

QString Logger::redact(QString line) const
{
    // Text cut inside a character (a lone surrogate) makes every pattern below fail on the whole line; it is written
    // out as a replacement character in any case.
    if (!line.isValidUtf16())
        line = QString::fromUtf8(line.toUtf8());
    for (const QString &secret : m_secrets) {
        line.replace(secret, QStringLiteral("<hidden>"));
        // As it travels in an address or a form.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
        if (encoded != secret)
            line.replace(encoded, QStringLiteral("<hidden>"));
    }
    // Plain or percent-encoded "@".
    static const QRegularExpression email(
        QStringLiteral("([A-Za-z0-9_+-])[A-Za-z0-9._%+-]*(@|%40)([A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+)"));
    return line.replace(email, QStringLiteral("\\1***\\2\\3"));
}

void Logger::log(LogLevel level, const QString &message) const
{
    if (!enabled(level))
        return;
    const QString line = prefix(level) + redact(message);
    if (m_file)
        m_file->append(line);
    if (!m_development)
        return;
    if (m_output) {
        m_output(line);
        return;
    }
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Logger::setOutput(std::function<void(const QString &)> output)
{
    m_output = std::move(output);
}

Logger &logger()
{
#ifdef LARKVALE_RELEASE_BUILD
    static Logger instance(false);
#else
    static Logger instance = [] {
        Logger made(true);
        // The setting that stands for "-d" where there is no command line (the test suites).
        made.setDebugEnabled(qEnvironmentVariable("LARKVALE_DEBUG_LOG") == QLatin1String("1"));
        return made;
    }();
#endif
    return instance;
}

} // namespace larkvale
