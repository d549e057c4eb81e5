/*
 * Keeps accounts and sessions in two maps in memory, so both are gone when the store is. Members
 * and guests share one map, told apart by the prefix of their id, and a session maps a random key
 * to such an id. A lookup by key therefore takes two steps, from key to id and from id to account.
 * Members are found by lower-cased e-mail plus a digest, and passwords are not kept.
 */
#include "account_store.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <stdexcept>

namespace larkvale::localservice {

std::string AccountStore::lower(std::string s)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string AccountStore::md5Hex(const std::string &text)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("md5 failed");
    static const char *hex = "0123456789abcdef";
    std::string out;
    // An MD5 has 16 bytes, so the result has 32 digits. The high half of each byte comes first:
    // 0xa7 becomes "a7".
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

std::string AccountStore::digest(const std::string &email, const std::string &password)
{
    return md5Hex(lower(email) + md5Hex(lower(password)));
}

std::string AccountStore::localTimeFromNow(long seconds)
{
    const std::time_t t = std::time(nullptr) + seconds;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

void AccountStore::addMember(const std::string &email, const std::string &password, int userType,
                             const std::string &vipExpiredDate)
{
    addMemberDigest(email, digest(email, password), userType, vipExpiredDate);
}

Account &AccountStore::addMemberDigest(const std::string &email, const std::string &digest, int userType,
                                       const std::string &vipExpiredDate)
{
    // Creates the entry or reuses the one already there, and every field is then set, so nothing
    // of a replaced member remains. The returned reference stays valid while other accounts come
    // and go, because std::map does not move its elements, and ends with removeMember.
    Account &a = m_accounts["member:" + lower(email)];
    // Keeps the e-mail as it was typed; only the id is lower-cased.
    a.email = email;
    a.digest = digest;
    a.userType = userType;
    a.emailBind = 1;
    a.vipExpiredDate = vipExpiredDate;
    return a;
}

bool AccountStore::hasMember(const std::string &email) const
{
    return m_accounts.count("member:" + lower(email)) != 0;
}

Account *AccountStore::findMember(const std::string &email, const std::string &digest)
{
    const auto it = m_accounts.find("member:" + lower(email));
    if (it == m_accounts.end() || it->second.digest != digest)
        return nullptr;
    return &it->second;
}

void AccountStore::removeMember(const std::string &email)
{
    const std::string id = "member:" + lower(email);
    m_accounts.erase(id);
    // Without this, old keys would still name the id and would work again as soon as someone
    // signed up with the same e-mail.
    std::erase_if(m_sessions, [&](const auto &s) { return s.second == id; });
}

Account &AccountStore::guest(const std::string &uuid)
{
    Account &a = m_accounts["guest:" + uuid];
    a.userType = 0;
    return a;
}

std::string AccountStore::newSession(const Account &account)
{
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof(raw)) != 1)
        throw std::runtime_error("random failed");
    static const char *hex = "0123456789abcdef";
    std::string key;
    for (unsigned char c : raw) {
        key += hex[c >> 4];
        key += hex[c & 15];
    }
    // An Account does not know its own id, so the entry is found by its address. The argument must
    // therefore be a reference obtained from this store: a copy matches no entry, and its key
    // would be returned without being stored.
    for (const auto &[id, a] : m_accounts) {
        if (&a == &account)
            m_sessions[key] = id;
    }
    return key;
}

Account *AccountStore::byKey(const std::string &key)
{
    const auto s = m_sessions.find(key);
    if (key.empty() || s == m_sessions.end())
        return nullptr;
    const auto a = m_accounts.find(s->second);
    return a == m_accounts.end() ? nullptr : &a->second;
}

Json AccountStore::sessionJson(const std::string &key, const Account &account)
{
    return Json{{"_key", key},
                {"email", account.email},
                {"email_bind", account.emailBind},
                {"user_type", account.userType},
                {"vip_expired_date", account.vipExpiredDate}};
}

void AccountStore::seedDemo()
{
    // 30L * 24 * 3600 is 2,592,000 seconds, so the VIP time ends 30 days after seeding.
    addMember("vip@larkvale.example", "larkvale", 2, localTimeFromNow(30L * 24 * 3600));
    addMember("member@larkvale.example", "larkvale", 1);
}

} // namespace larkvale::localservice
