/*
 * Translates between the channel's status words and the enum, in both directions.
 */
#include "app/api/vpn/link_status.h"

namespace larkvale {

// The comparison is exact, including case and spaces, so "Opened" gives Other.
LinkStatus parseLinkStatus(const QString &text)
{
    if (text == QLatin1String("closed"))
        return LinkStatus::Closed;
    if (text == QLatin1String("opening"))
        return LinkStatus::Opening;
    if (text == QLatin1String("opened"))
        return LinkStatus::Opened;
    if (text == QLatin1String("closing"))
        return LinkStatus::Closing;
    return LinkStatus::Other;
}

// The four named states survive a round trip through parseLinkStatus(), but Other does not keep
// its text: "error" comes back as "other".
QString linkStatusName(LinkStatus status)
{
    switch (status) {
    case LinkStatus::Closed:
        return QStringLiteral("closed");
    case LinkStatus::Opening:
        return QStringLiteral("opening");
    case LinkStatus::Opened:
        return QStringLiteral("opened");
    case LinkStatus::Closing:
        return QStringLiteral("closing");
    case LinkStatus::Other:
        break;
    }
    return QStringLiteral("other");
}

} // namespace larkvale
