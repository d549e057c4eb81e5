#pragma once
// The tunnel's state as the application reasons about it, read once from the channel's text.

#include <QString>

namespace larkvale {

// The four states the host reports; Other is any other text (a failed first query answers "error").
enum class LinkStatus { Closed, Opening, Opened, Closing, Other };

// "closed", "opening", "opened", "closing"; anything else is Other.
LinkStatus parseLinkStatus(const QString &text);
// The channel's word for a status ("other" for Other), for logs and tests.
QString linkStatusName(LinkStatus status);

} // namespace larkvale
