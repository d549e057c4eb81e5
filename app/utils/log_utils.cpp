#include "app/utils/log_utils.h"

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

bool Logger::enabled(LogLevel) const
{
    return m_development;
}

void Logger::log(LogLevel level, const QString &message) const
{
    if (!enabled(level))
        return;
    const QString line = prefix(level) + message;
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
    static Logger instance(true);
#endif
    return instance;
}

} // namespace larkvale
