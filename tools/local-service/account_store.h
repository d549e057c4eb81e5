#pragma once
// In-memory accounts of the local service: members by e-mail and password digest, guests by device UUID.

#include "op_types.h"

#include <map>
#include <optional>
#include <string>

namespace larkvale::localservice {

struct Account {
    std::string email; // "" for a guest
    std::string digest;
    int userType = 0; // 0 guest, 1 member, 2 VIP
    int emailBind = 0;
    std::string vipExpiredDate; // yyyy-MM-dd HH:mm:ss, local time; "" when never VIP
};

class AccountStore {
public:
    // MD5 hex of the lower-cased e-mail followed by the MD5 hex of the lower-cased password.
    static std::string digest(const std::string &email, const std::string &password);
    static std::string md5Hex(const std::string &text);
    // Local time now + seconds, as yyyy-MM-dd HH:mm:ss.
    static std::string localTimeFromNow(long seconds);

    // Adds or replaces a member; userType 2 with a date makes a VIP.
    void addMember(const std::string &email, const std::string &password, int userType,
                   const std::string &vipExpiredDate = {});
    Account &addMemberDigest(const std::string &email, const std::string &digest, int userType,
                             const std::string &vipExpiredDate = {});
    bool hasMember(const std::string &email) const;
    // The member whose e-mail (any case) and digest match.
    Account *findMember(const std::string &email, const std::string &digest);
    void removeMember(const std::string &email);

    // The guest of a device, made on first use.
    Account &guest(const std::string &uuid);

    // A fresh session key for the account; older keys stay valid.
    std::string newSession(const Account &account);
    Account *byKey(const std::string &key);
    // The login record of an account under key.
    static Json sessionJson(const std::string &key, const Account &account);

    void seedDemo();

private:
    static std::string lower(std::string s);
    // Account ids: "member:" + lower-cased e-mail or "guest:" + UUID.
    std::map<std::string, Account> m_accounts;
    std::map<std::string, std::string> m_sessions; // key → account id
};

} // namespace larkvale::localservice
