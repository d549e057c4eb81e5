#pragma once
// Reading the service's date texts.

#include <QDateTime>
#include <QString>

#include <optional>

namespace larkvale {

// Accepts the service's "yyyy-MM-dd HH:mm:ss" as well as the "T" form; without a zone it is local time.
// Throws std::runtime_error naming key when the text is absent or not a date.
QDateTime parseDateTime(const std::optional<QString> &text, const char *key);

} // namespace larkvale
