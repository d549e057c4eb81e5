/*
 * Converts the remembered login between its encrypted JSON text and a StoredAccount, in both
 * directions.
 */
#include "app/config/stored_account.h"

#include "app/utils/encrypt_utils.h"
#include "app/utils/json_fields.h"

namespace larkvale {

StoredAccount StoredAccount::fromStored(const QString &stored)
{
    const api::Json account = api::Json::parse(EncryptUtils().decrypt(stored).toStdString());
    const api::Json &o = api::json::object(account, "account");
    // A field that is absent reads as an empty string.
    return {api::json::read<QString>(o, "email").value_or(QString()),
            api::json::read<QString>(o, "password").value_or(QString())};
}

QString StoredAccount::toStored(const QString &email)
{
    api::Json account = api::Json::object();
    account["email"] = email.toStdString();
    // Read back, the empty password sends AppService::readAccount to the credential store instead
    // of moving a password again.
    account["password"] = "";
    return EncryptUtils().encrypt(QString::fromStdString(account.dump()));
}

} // namespace larkvale
