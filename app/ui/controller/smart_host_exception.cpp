/*
 * Gives what() the prefixed text as UTF-8 while message() keeps the bare text, which toString()
 * prefixes again on request.
 */
#include "app/ui/controller/smart_host_exception.h"

namespace larkvale {

SmartHostException::SmartHostException(const QString &message)
    : std::runtime_error(("SmartHostException: " + message).toStdString()), m_message(message)
{
}

QString SmartHostException::toString() const
{
    return QStringLiteral("SmartHostException: ") + m_message;
}

} // namespace larkvale
