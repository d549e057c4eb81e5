// Account operations: guest registration, login, sign-up, key check, deletion and the data-plan summary.
#include "account_store.h"
#include "local_service.h"
#include "op_registry.h"

namespace larkvale::localservice {

namespace {

// Answers the account requests of the local service. Each handler takes the shared AccountStore
// from the service, checks the request parameters or the session key, and returns either JSON or
// one of the error codes below. The handlers for guest, login and sign-up open a new session and
// return its key, and key check, deletion notice and plan summary look the account up by such a
// key. The handlers keep no state of their own, so what one request changes reaches the next only
// through the store.
constexpr int kEmailTaken = 400201;
constexpr int kBadCredentials = 400202;
constexpr int kBadInput = 400203;
constexpr int kInvalidKey = 401001;

// Type 0 and any unknown number fall through to Visitor, so a new user type needs its own case
// here.
const char *typeName(int userType)
{
    switch (userType) {
    case 1:
        return "Member";
    case 2:
        return "VIP Member";
    default:
        return "Visitor";
    }
}

OpResult signin(const OpRequest &req, LocalService &service)
{
    auto &store = service.area<AccountStore>();
    // The same device UUID leads to the same guest account each time, with a new key on each call.
    Account &guest = store.guest(req.uuid());
    return OpResult::success(AccountStore::sessionJson(store.newSession(guest), guest));
}

OpResult login(const OpRequest &req, LocalService &service)
{
    auto &store = service.area<AccountStore>();
    // passwd carries the digest, not the password itself, and is compared as it arrives. An
    // unknown e-mail and a wrong digest both give null, so the caller gets the same error for
    // either.
    Account *a = store.findMember(req.param("email"), req.param("passwd"));
    if (!a)
        return OpResult::fail(kBadCredentials, "Incorrect email or password");
    return OpResult::success(AccountStore::sessionJson(store.newSession(*a), *a));
}

OpResult signup(const OpRequest &req, LocalService &service)
{
    auto &store = service.area<AccountStore>();
    const std::string email = req.param("email");
    const std::string digest = req.param("passwd");
    // 32 is the length of an MD5 in hex, the form AccountStore::digest produces.
    if (email.find('@') == std::string::npos || digest.size() != 32)
        return OpResult::fail(kBadInput, "Invalid email or password");
    // Has to come before the account is added: addMemberDigest overwrites an existing entry, so
    // without this check a second sign-up would replace the first member's digest and type.
    if (store.hasMember(email))
        return OpResult::fail(kEmailTaken, "This email has already been registered");
    Account &made = store.addMemberDigest(email, digest, 1);
    return OpResult::success(AccountStore::sessionJson(store.newSession(made), made));
}

OpResult keyinfo(const OpRequest &req, LocalService &service)
{
    auto &store = service.area<AccountStore>();
    const Account *a = store.byKey(req.key());
    if (!a)
        return OpResult::fail(kInvalidKey, "Invalid key");
    // Returns the key that was sent in and opens no new session, so checking a key does not add to
    // the stored sessions.
    return OpResult::success(AccountStore::sessionJson(req.key(), *a));
}

OpResult deleteInfo(const OpRequest &req, LocalService &service)
{
    // Step 1 only returns the warning text and changes nothing. The removal itself is step 2, in
    // deleteAccount.
    if (req.param("step") != "1")
        return OpResult::fail(kBadInput, "Unknown step");
    if (!service.area<AccountStore>().byKey(req.key()))
        return OpResult::fail(kInvalidKey, "Invalid key");
    return OpResult::success(Json{{"detail", "Deleting your account removes your e-mail address, your membership "
                                             "and any remaining VIP time. This cannot be undone."}});
}

OpResult deleteAccount(const OpRequest &req, LocalService &service)
{
    auto &store = service.area<AccountStore>();
    if (req.param("step") != "2")
        return OpResult::fail(kBadInput, "Unknown step");
    const std::string email = req.param("email");
    // Deletion asks for the e-mail and digest again instead of the session key. The account's
    // sessions go with it, so its old keys get kInvalidKey from then on.
    if (!store.findMember(email, req.param("passwd")))
        return OpResult::fail(kBadCredentials, "Incorrect email or password");
    store.removeMember(email);
    return OpResult::success(Json::object());
}

OpResult dataPlan(const OpRequest &req, LocalService &service)
{
    const Account *a = service.area<AccountStore>().byKey(req.key());
    if (!a)
        return OpResult::fail(kInvalidKey, "Invalid key");
    auto line = [](const std::string &title, const std::string &value) {
        return Json{{"title", title}, {"value", value}};
    };
    // The result is a list of sections, each with a title and its lines of title and value. For a
    // plain member without a VIP date the plan section reads "-", "1" and "10 Mbps"; user type 2
    // gets "5" and "100 Mbps".
    Json account{{"title", "Account"},
                 {"content", Json::array({line("Account", a->email.empty() ? "Guest" : a->email),
                                          line("Type", typeName(a->userType))})}};
    Json plan{{"title", "Plan"},
              {"content", Json::array({line("Expire Date", a->vipExpiredDate.empty() ? "-" : a->vipExpiredDate),
                                       line("Devices", a->userType == 2 ? "5" : "1"),
                                       line("Bandwidth", a->userType == 2 ? "100 Mbps" : "10 Mbps")})}};
    return OpResult::success(Json::array({account, plan}));
}

} // namespace

// accountdelete is registered twice on purpose: the HTTP method decides whether the request reads
// the warning or deletes the account.
void registerAccountOps(OpRegistry &registry)
{
    registry.add("signin", "POST", signin);
    registry.add("login", "POST", login);
    registry.add("signup", "POST", signup);
    registry.add("keyinfo", "GET", keyinfo);
    registry.add("accountdelete", "GET", deleteInfo);
    registry.add("accountdelete", "POST", deleteAccount);
    registry.add("accountv2", "GET", dataPlan);
}

} // namespace larkvale::localservice
