/*
 * Keeps the message as UTF-8 for what() and unconverted for message().
 */
#include "app/api/http/http_text_error.h"

namespace larkvale::api {

HttpTextError::HttpTextError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
{
}

} // namespace larkvale::api
