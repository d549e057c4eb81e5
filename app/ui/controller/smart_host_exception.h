#pragma once
// The failure of the API host failover, e.g. when no candidate host answers.

#include <QString>

#include <stdexcept>

namespace larkvale {

class SmartHostException : public std::runtime_error {
public:
    explicit SmartHostException(const QString &message);

    const QString &message() const { return m_message; }
    // "SmartHostException: " followed by the message (also what()).
    QString toString() const;

private:
    QString m_message;
};

} // namespace larkvale
