#pragma once
// The login record: session key, account e-mail and the user type with its VIP expiry.

#include "app/api/http/model/json_fields.h"

#include <QString>

#include <optional>

namespace larkvale::api {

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

    bool operator==(const Session &) const = default;
};

} // namespace larkvale::api
