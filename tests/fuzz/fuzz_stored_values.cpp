// What an earlier run stored and this one reads back at start: the encrypted "host_config" file, the encrypted
// "account" value (either format), the "session" and the default node. Each written value reads back equal.
#include "tests/fuzz/fuzz_check.h"

#include "app/api/http/model/host_config.h"
#include "app/api/http/model/node_link.h"
#include "app/api/http/model/session.h"
#include "app/config/stored_account.h"
#include "app/utils/encrypt_utils.h"

using namespace larkvale;
using api::Json;

namespace {

template<typename T> void readPlainRecord(const std::string &text)
{
    T record;
    try {
        record = T::fromJson(Json::parse(text));
    } catch (const std::exception &) {
        return;
    }
    FUZZ_CHECK(T::fromJson(Json::parse(record.toJson().dump())) == record);
}

void readHostConfigFile(const QString &content)
{
    const EncryptUtils cipher;
    api::HostConfig config;
    try {
        config = api::HostConfig::fromJson(Json::parse(cipher.decrypt(content).toStdString()));
    } catch (const std::exception &) {
        return;
    }
    const QString stored = cipher.encrypt(QString::fromStdString(config.toJson().dump()));
    FUZZ_CHECK(api::HostConfig::fromJson(Json::parse(cipher.decrypt(stored).toStdString())) == config);
}

void readAccount(const QString &stored)
{
    StoredAccount account;
    try {
        account = StoredAccount::fromStored(stored);
    } catch (const std::exception &) {
        return;
    }
    const StoredAccount again = StoredAccount::fromStored(StoredAccount::toStored(account.email));
    FUZZ_CHECK(again.email == account.email && again.legacyPassword.isEmpty());
}

void encryptRoundTrip(const std::string &text)
{
    // Only JSON is ever stored encrypted, and only JSON tells the current format from the earlier one.
    if (!Json::accept(text))
        return;
    const EncryptUtils cipher;
    const QString plain = QString::fromStdString(text);
    FUZZ_CHECK(cipher.decrypt(cipher.encrypt(plain)) == plain);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(larkvale::fuzz::text(data, size));
    // Files and preferences are read as UTF-8 text.
    const QString content = QString::fromUtf8(text.data(), qsizetype(text.size()));

    readHostConfigFile(content);
    readAccount(content);
    try {
        EncryptUtils().old_decrypt(content);
    } catch (const std::exception &) {
    }
    readPlainRecord<api::HostConfig>(text);
    readPlainRecord<api::Session>(text);
    readPlainRecord<api::NodeLink>(text);
    encryptRoundTrip(text);
    return 0;
}
