/*
 * Turns an optional date text into a valid QDateTime or an exception naming the field.
 */
#include "app/utils/date_utils.h"

#include <stdexcept>
#include <string>

namespace larkvale {

QDateTime parseDateTime(const std::optional<QString> &text, const char *key)
{
    if (!text)
        throw std::runtime_error(std::string(key) + " is missing");
    QString iso = text->trimmed();
    // "2024-05-01 08:30:00" has its space at index 10 and becomes "2024-05-01T08:30:00"; a bare
    // ten-character date is left alone.
    if (iso.size() > 10 && iso.at(10) == u' ')
        iso[10] = u'T';
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODate);
    if (!parsed.isValid())
        throw std::runtime_error(std::string(key) + " is not a date: " + text->toStdString());
    return parsed;
}

} // namespace larkvale
