#pragma once
// The one application logger: level-prefixed lines on standard output in development builds, and in a bounded
// file when one is set.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace larkvale {

namespace os {
class RotatingLog;
}

enum class LogLevel { Trace, Debug, Info, Warning, Error, Fatal };

class Logger {
public:
    explicit Logger(bool development);

    void t(const QString &message) const { log(LogLevel::Trace, message); }
    void d(const QString &message) const { log(LogLevel::Debug, message); }
    void i(const QString &message) const { log(LogLevel::Info, message); }
    void w(const QString &message) const { log(LogLevel::Warning, message); }
    void e(const QString &message) const { log(LogLevel::Error, message); }
    void f(const QString &message) const { log(LogLevel::Fatal, message); }
    void log(LogLevel level, const QString &message) const;

    bool development() const { return m_development; }
    // Debug and trace lines are written only when asked for (the command line's "-d"); they carry answers of the
    // service and the like.
    void setDebugEnabled(bool enabled) { m_debug = enabled; }
    // Whether a line of this level would be written; callers skip building costly text when not.
    bool enabled(LogLevel level) const;
    // A value that must never appear in a line (a session key, a password, the device id, tunnel parameters):
    // every line is written with it replaced. Registered by whoever comes to hold it.
    void addSecret(const QString &value);
    // The line as it would be written: registered secrets hidden, e-mail addresses cut to their first letter and
    // domain.
    QString redact(QString line) const;
    // The level name padded on the left to 7 characters, then one space.
    static QString prefix(LogLevel level);
    // Test seam: lines go here instead of standard output. Pass {} to restore.
    void setOutput(std::function<void(const QString &line)> output);
    // Every line also goes, redacted, to this bounded file (in any build): what a diagnostics report holds.
    void setFile(std::shared_ptr<os::RotatingLog> file) { m_file = std::move(file); }
    os::RotatingLog *file() const { return m_file.get(); }

private:
    bool m_development;
    bool m_debug = false;
    QStringList m_secrets;
    std::function<void(const QString &)> m_output;
    std::shared_ptr<os::RotatingLog> m_file;
};

// The process-wide logger; prints only in a development build.
Logger &logger();

} // namespace larkvale
