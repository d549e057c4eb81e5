/*
 * Converts the login record to and from JSON and maps its numeric user type to the enum.
 */
#include "app/api/http/model/session.h"

namespace larkvale::api {

Session Session::fromJson(const Json &j)
{
    const Json &o = json::object(j, "Session");
    Session s;
    s._key = json::read<QString>(o, "_key");
    s.email = json::read<QString>(o, "email");
    s.email_bind = json::read<int>(o, "email_bind");
    s.user_type = json::read<int>(o, "user_type");
    s.vip_expired_date = json::read<QString>(o, "vip_expired_date");
    return s;
}

Json Session::toJson() const
{
    Json out = Json::object();
    // The session key is written in clear, so this output must be redacted before it is logged.
    json::write(out, "_key", _key);
    json::write(out, "email", email);
    json::write(out, "email_bind", email_bind);
    json::write(out, "user_type", user_type);
    json::write(out, "vip_expired_date", vip_expired_date);
    return out;
}

UserType Session::userType() const
{
    const int type = user_type.value_or(0);
    // Tested before the switch, whose default would report it as Unknown: -1 gives Invalid, 3
    // gives Unknown.
    if (type < 0)
        return UserType::Invalid;
    switch (type) {
    case 0:
        return UserType::Guest;
    case 1:
        return UserType::Member;
    case 2:
        return UserType::Vip;
    default:
        return UserType::Unknown;
    }
}

} // namespace larkvale::api
