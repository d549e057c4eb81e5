#pragma once
// Display texts of the account: user type names and the VIP expiry date.

#include "app/api/http/model/session.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace larkvale {

class AccountTypeConvert {
public:
    using Clock = std::function<QDateTime()>;

    // "Member", "VIP Member", anything else "Visitor" (translated).
    static QString userTypeToString(api::UserType userType);
    // "Expired" (translated) when empty or not in the future, else "yyyy-MM-dd HH:mm".
    // A text that is not "yyyy-MM-dd HH:mm:ss" is shown as it came: its expiry cannot be judged.
    static QString shortVipExpireDate(const QString &date);
    // The translation of "VIP Expire Date", ":" and the short date.
    static QString formatVipExpireDate(const QString &date);

    // Test seam: the local time "now" is read from here; an empty clock restores the system's.
    static void setClock(Clock clock);
};

} // namespace larkvale
