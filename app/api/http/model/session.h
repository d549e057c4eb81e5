#pragma once
// The login record: session key, account e-mail and the user type with its VIP expiry.

#include "app/utils/json_fields.h"

#include <QString>

#include <optional>

namespace larkvale::api {

// The user type as the client reasons about it (Session::userType).
enum class UserType { Invalid, Guest, Member, Vip, Unknown };

struct Session {
    std::optional<QString> _key;
    std::optional<QString> email;
    std::optional<int> email_bind;
    // 0 guest, 1 member, 2 VIP member; -1 (made by the client, never stored) means the key is no longer valid.
    std::optional<int> user_type;
    // Local time, yyyy-MM-dd HH:mm:ss.
    std::optional<QString> vip_expired_date;

    static Session fromJson(const Json &j);
    // All five keys in fixed order, absent ones as null.
    Json toJson() const;

    // Absent or 0 Guest, below 0 Invalid, 1 Member, 2 Vip; any other number a signed-in account of a kind this
    // client does not know (Unknown).
    UserType userType() const;
    // A member or VIP (or Unknown) account, not a guest.
    bool signedIn() const { return user_type.value_or(0) > 0; }

    bool operator==(const Session &) const = default;
};

} // namespace larkvale::api
