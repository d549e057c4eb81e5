// The settings and session store against the local service and the host's VPN plug-in on the real channels.
#include "app/api/http/http_text_error.h"
#include "app/api/http/http_utils.h"
#include "app/api/vpn/vpn_api.h"
#include "app/config/platform_config.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/memory_credential_store.h"
#include "app/utils/encrypt_utils.h"
#include "app/utils/log_utils.h"
#include "host/tunnel/host_console.h"
#include "host/tunnel/time_zone.h"
#include "host/tunnel/vpn_api_plugin.h"
#include "platform/engine/messenger_pair.h"
#include "platform/engine/plugin_registrar.h"
#include "platform/ui/translator.h"
#include "tests/app/api/http/local_service_fixture.h"
#include "tests/common/coro_test.h"
#include "tests/common/host_plugin_side.h"
#include "tools/local-service/account_store.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

#include <sys/stat.h>

using larkvale::AppService;
using larkvale::MemoryCredentialStore;
using larkvale::api::HttpUtils;
using larkvale::api::Session;
using larkvale::test::hostPluginSide;
using larkvale::test::runTask;
using larkvale::test::spinUntil;
namespace localservice = larkvale::localservice;

namespace {

// A language observer: records its name and what the client already speaks when it is told.
struct Recorder : QObject {
    // Keeps a reference to the list, not a copy, so several recorders can write to one list and
    // their order can be compared. The list must outlive the recorder.
    Recorder(QStringList &log, QString name) : log(log), name(std::move(name)) {}
    void watch(AppService &service)
    {
        // Passing this ties the callback to the recorder's life, which matters because the lambda
        // uses its members. The test with the recorder "gone" relies on it.
        service.language.watch(this, [this](const QString &code) {
            QString lang;
            // Walks the whole parameter list and keeps the last "lang" value. Reading it inside
            // the callback shows whether the parameter was changed before or after the observers
            // were told: "first:zh:zh" means before, while a stale value would give something like
            // "first:zh:en".
            for (const auto &[n, v] : HttpUtils::parameters())
                lang = n == QLatin1String("lang") ? v : lang;
            log.append(name + u':' + code + u':' + lang);
        });
    }
    QStringList &log;
    QString name;
};

// One test stands for one installation: dataDir and credentials live as long as the fixture, so
// destroying a service and calling started() again acts as the next run of the client. Requests go
// to the local service of the base fixture, where operations() and keyOfRequest() look them up
// afterwards. VPN calls go through the messenger pair to the host plug-in, whose console text is
// collected here so that closeCalls() can count them.
class AppServiceTest : public larkvale::test::LocalServiceFixture {
protected:
    void SetUp() override
    {
        LocalServiceFixture::SetUp();
        // Collects the log lines, so tests can look for an expected line and also prove that a
        // secret is in none of them.
        larkvale::logger().setOutput([this](const QString &line) { logLines.append(line); });
        // The tap appends under the same mutex that closeCalls() takes, so the list is not read
        // while it is being changed. The text is copied with its explicit size, because a
        // string_view need not end in a zero byte.
        larkvale::host::HostConsole::setTap([this](std::string_view text) {
            std::lock_guard lock(consoleMutex);
            console.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
        });
        vpnApi = std::make_unique<larkvale::VpnApi>(&hostPluginSide().pair.app());
    }
    void TearDown() override
    {
        // Both callbacks capture this fixture, so they are replaced by empty ones before its
        // members are destroyed. Otherwise a later line would be written into a list that no
        // longer exists.
        larkvale::host::HostConsole::setTap({});
        larkvale::logger().setOutput({});
        LocalServiceFixture::TearDown();
    }

    // Builds a service without running init, for a test that wants to prepare or watch the start
    // itself. It reads the credentials member at the time of the call, so a test that needs
    // another store must replace the member first.
    std::unique_ptr<AppService> makeService(std::optional<QLocale> systemLocale = QLocale(QLocale::English))
    {
        AppService::Options options;
        options.dataDir = dataDir.path();
        options.systemLocale = systemLocale;
        options.credentials = credentials;
        return std::make_unique<AppService>(vpnApi.get(), options);
    }
    // A full start: init has finished when this returns, so the session, the language and the HTTP
    // parameters can be checked at once.
    std::unique_ptr<AppService> started(std::optional<QLocale> systemLocale = QLocale(QLocale::English))
    {
        auto service = makeService(systemLocale);
        runTask(service->init());
        return service;
    }
    // The preferences as another run would see them.
    std::unique_ptr<QSettings> storedPreferences()
    {
        return std::make_unique<QSettings>(dataDir.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
    }
    // Puts a session in place as if an earlier run had left it. The temporary QSettings is
    // destroyed at the end of the statement, which writes the value to the file. Call it before
    // the init that should read it.
    void storeSession(const Session &s)
    {
        storedPreferences()->setValue(QStringLiteral("session"), QString::fromStdString(s.toJson().dump()));
    }
    // The "op" values in the order of the recorded requests. Requests without that parameter, such
    // as plain file downloads, are left out, so comparing the whole list also shows that no extra
    // operation was sent.
    QStringList operations()
    {
        QStringList ops;
        for (const auto &r : s_service->requests()) {
            if (const std::string *op = localservice::findParam(r.query, "op"))
                ops.append(QString::fromStdString(*op));
        }
        return ops;
    }
    // Looks only at the first request with this operation. An empty result can mean that there was
    // no such request or that it had no "_key", so compare it with a key that is not empty.
    std::string keyOfRequest(const std::string &op)
    {
        for (const auto &r : s_service->requests()) {
            const std::string *name = localservice::findParam(r.query, "op");
            if (name && *name == op) {
                const std::string *key = localservice::findParam(r.query, "_key");
                return key ? *key : std::string();
            }
        }
        return {};
    }
    // The marker tells a parameter that is not set from one that is set but empty. "_key" is
    // legitimately empty before a session exists.
    QString parameter(const QString &name)
    {
        for (const auto &[n, v] : HttpUtils::parameters())
            if (n == name)
                return v;
        return QStringLiteral("<absent>");
    }
    // Counts since the start of the test, as each test has its own fixture and list. The plug-in
    // prints from the host side, so the number may lag behind the call: wait with spinUntil for a
    // rise, or make a round trip first to show that there was none.
    int closeCalls()
    {
        std::lock_guard lock(consoleMutex);
        return int(console.filter(QStringLiteral("c++ layer call:close")).size());
    }
    // A session the local service knows, for a member of the given type.
    std::string memberKey(const std::string &email, int userType)
    {
        return s_service->withLock([&](localservice::LocalService &s) {
            auto &store = s.area<localservice::AccountStore>();
            // Only type 2 gets an expiry time, and it lies in the future. The other types are
            // stored with an empty one.
            store.addMember(email, "Secret-pw1", userType,
                            userType == 2 ? localservice::AccountStore::localTimeFromNow(86400) : std::string());
            // The digest is made from the email and the password together, so both must be the
            // same as in addMember for the member to be found.
            Account *a = store.findMember(email, localservice::AccountStore::digest(email, "Secret-pw1"));
            return store.newSession(*a);
        });
    }
    using Account = localservice::Account;

    QTemporaryDir dataDir;
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    std::unique_ptr<larkvale::VpnApi> vpnApi;
    QStringList logLines;
    // Guards console, which the tap fills and closeCalls() reads.
    std::mutex consoleMutex;
    QStringList console;
};

} // namespace

TEST_F(AppServiceTest, FirstRunMakesTheIdentityAndASecondRunKeepsIt)
{
    // The parameters are shared by the whole process. Without this, values left by an earlier test
    // could upset the exact comparison below.
    HttpUtils::clearParameters();
    QString uuid;
    {
        // The inner block is the first run. The service is destroyed at its end, so the second one
        // can only know what was stored.
        auto service = started();
        uuid = service->uuid;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(uuid).hasMatch()) << uuid.toStdString();
        // Logged as made, but the device id itself never reaches a line.
        EXPECT_TRUE(logLines.contains(QStringLiteral("  DEBUG new <hidden>")));
        EXPECT_TRUE(logLines.filter(uuid).isEmpty());
        EXPECT_TRUE(service->firstRun());
        const auto account = runTask(service->readAccount());
        EXPECT_EQ(account.email, QString());
        EXPECT_EQ(account.password, QString());
        EXPECT_EQ(service->session.value().user_type, 0);
        EXPECT_EQ(service->timeZone, QString::fromStdString(larkvale::host::resolveTimeZone()));
        EXPECT_EQ(QFileInfo(service->dataDir), QFileInfo(dataDir.path()));

        const auto &platform = larkvale::PlatformConfig::instance();
        // The whole set is compared, so an added or missing parameter fails too. "_key" is still
        // empty because init alone registers no guest: that is left to checkLoginKey.
        const larkvale::api::HttpParams expected{{QStringLiteral("_key"), QString()},
                                                 {QStringLiteral("UUID"), uuid},
                                                 {QStringLiteral("platform"), QStringLiteral("3")},
                                                 {QStringLiteral("lang"), QStringLiteral("en")},
                                                 {QStringLiteral("channelPackageId"), QStringLiteral("Windows")},
                                                 {QStringLiteral("version"), platform.versionName},
                                                 {QStringLiteral("code"), platform.versionCode},
                                                 {QStringLiteral("timezone"), service->timeZone}};
        EXPECT_EQ(HttpUtils::parameters(), expected);
        service->setFirstRun(false);
    }
    // The file holds the session key: owner only, as is its directory.
    const QString file = dataDir.filePath(QStringLiteral("preferences.ini"));
    // The word struct is required, since a function of the same name hides the type.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 is read and write for the
    // owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dataDir.path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(storedPreferences()->value(QStringLiteral("uuid")).toString(), uuid);

    // Plants a key that the client no longer uses. The second start has to remove it, which the
    // last check of this test looks for.
    storedPreferences()->setValue(QStringLiteral("defaultNode"), QStringLiteral("from an earlier release"));
    // Empties the list so that the "old" line found below can only come from the second run.
    logLines.clear();
    auto second = started();
    EXPECT_EQ(second->uuid, uuid);
    EXPECT_TRUE(logLines.contains(QStringLiteral("  DEBUG old <hidden>")));
    EXPECT_TRUE(logLines.filter(uuid).isEmpty());
    EXPECT_FALSE(second->firstRun());
    EXPECT_FALSE(second->preferences->contains(larkvale::prefs::legacyDefaultNode));
}

TEST_F(AppServiceTest, SystemLanguageAtStartAndChosenLanguages)
{
    {
        // Only "en" and "zh" have a locale of their own. With a French system the code and "lang"
        // are "fr", while getLocale() falls back to English.
        auto service = started(QLocale(QLocale::French, QLocale::France));
        EXPECT_EQ(service->language.value(), QStringLiteral("fr"));
        EXPECT_EQ(parameter(QStringLiteral("lang")), QStringLiteral("fr"));
        EXPECT_EQ(service->getLocale(), QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_TRUE(logLines.contains(QStringLiteral("  DEBUG init language fr")));

        QStringList told;
        Recorder first(told, QStringLiteral("first"));
        Recorder second(told, QStringLiteral("second"));
        first.watch(*service);
        second.watch(*service);
        {
            // A destroyed observer is never told again.
            Recorder gone(told, QStringLiteral("gone"));
            gone.watch(*service);
        }
        // A real change, from "fr" to "en", so both observers are told. Setting the value it
        // already had would not show that.
        service->updateLanguage(QStringLiteral("en"));
        EXPECT_EQ(parameter(QStringLiteral("lang")), QStringLiteral("en"));

        service->updateLanguage(QStringLiteral("zh"));
        EXPECT_EQ(service->language.value(), QStringLiteral("zh"));
        EXPECT_EQ(service->preferences->read(larkvale::prefs::languageCode).value_or(QString()), QStringLiteral("zh"));
        EXPECT_EQ(larkvale::ui::Translator::instance().locale(), QLocale(QLocale::Chinese, QLocale::China));
        EXPECT_EQ(parameter(QStringLiteral("lang")), QStringLiteral("zh"));
        // Told in order, after the "lang" parameter already follows the new language.
        EXPECT_EQ(told, (QStringList{QStringLiteral("first:en:en"), QStringLiteral("second:en:en"),
                                     QStringLiteral("first:zh:zh"), QStringLiteral("second:zh:zh")}));

        // A code other than "en" and "zh" keeps the English locale and "lang".
        service->updateLanguage(QStringLiteral("de"));
        EXPECT_EQ(service->getLocale(), QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(parameter(QStringLiteral("lang")), QStringLiteral("en"));
        // Leaves "zh" as the stored choice. It is neither the French of the system nor the English
        // fallback, so finding it in the next run proves that it came from the file.
        service->updateLanguage(QStringLiteral("zh"));
    }
    // The choice outlives the run, whatever the system says.
    auto next = started(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(next->language.value(), QStringLiteral("zh"));
    EXPECT_EQ(parameter(QStringLiteral("lang")), QStringLiteral("zh"));
}

TEST_F(AppServiceTest, BareCLocaleNamesNoLanguageSoEnglishIsUsed)
{
    // QLocale::c() is what Qt gives for the plain "C" locale. It has no language code to send, so
    // without the fallback "lang" would carry no usable value.
    auto service = started(QLocale::c());
    EXPECT_EQ(service->language.value(), QStringLiteral("en"));
    EXPECT_EQ(parameter(QStringLiteral("lang")), QStringLiteral("en"));
}

TEST_F(AppServiceTest, StoredVipSessionIsCheckedAndAnUnknownKeyBecomesAGuest)
{
    const std::string vipKey = memberKey("vip@example.org", 2);
    // Only the key and the type are stored. The email and the expiry date are left out on purpose,
    // so that finding them later proves they came from the service.
    Session stored;
    stored._key = QString::fromStdString(vipKey);
    stored.user_type = 2;
    storeSession(stored);

    auto service = started();
    // True from the stored type alone: no request has been sent yet.
    EXPECT_TRUE(service->hasLogin());
    EXPECT_EQ(parameter(QStringLiteral("_key")), QString::fromStdString(vipKey));
    EXPECT_TRUE(runTask(service->checkLoginKey()));
    // Exactly one request: a key that the service knows leads to no guest registration.
    EXPECT_EQ(operations(), QStringList{QStringLiteral("keyinfo")});
    EXPECT_EQ(keyOfRequest("keyinfo"), vipKey);
    // Refreshed from the service's answer.
    EXPECT_EQ(service->session.value().email, QStringLiteral("vip@example.org"));
    EXPECT_EQ(service->session.value().user_type, 2);
    EXPECT_TRUE(service->session.value().vip_expired_date.has_value());

    // A key the service does not know: a guest is registered instead.
    s_service->clearRequests();
    // The stored type is still 2, so the client believes it is logged in and checks the key before
    // it registers anyone.
    stored._key = QStringLiteral("unknown-key");
    storeSession(stored);
    service.reset();
    service = started();
    EXPECT_TRUE(runTask(service->checkLoginKey()));
    EXPECT_EQ(operations(), (QStringList{QStringLiteral("keyinfo"), QStringLiteral("signin")}));
    EXPECT_EQ(service->session.value().user_type, 0);
    const QString guestKey = service->session.value()._key.value_or(QString());
    EXPECT_FALSE(guestKey.isEmpty());
    // The guest has to get a key of its own. Keeping the rejected one would leave the client with
    // a session the service refuses.
    EXPECT_NE(guestKey, QStringLiteral("unknown-key"));
    EXPECT_EQ(parameter(QStringLiteral("_key")), guestKey);
    // The session in the file must equal the one in memory, or the next start would check the
    // wrong key.
    EXPECT_EQ(Session::fromJson(larkvale::api::Json::parse(
                  storedPreferences()->value(QStringLiteral("session")).toString().toStdString())),
              service->session.value());

    // The key check without a usable answer fails the whole operation.
    storeSession(stored);
    service.reset();
    service = started();
    // An outage is not a rejected key. With a 503 the client learns nothing about the session, so
    // the check throws instead of turning a paying member into a guest. The answer must be
    // scripted before the check sends its request.
    s_service->scriptNext("keyinfo", answer(503, "unavailable"));
    EXPECT_THROW(runTask(service->checkLoginKey()), std::exception);
}

TEST_F(AppServiceTest, GuestSessionRegistersAGuestAtEveryStart)
{
    // The service dies at the end of each pass, so the second pass starts from the session stored
    // by the first. That is a guest session with a key, and still "signin" is sent rather than
    // "keyinfo".
    for (int run = 0; run < 2; ++run) {
        auto service = started();
        EXPECT_FALSE(service->hasLogin());
        EXPECT_TRUE(runTask(service->checkLoginKey()));
        EXPECT_EQ(service->session.value().user_type, 0);
    }
    EXPECT_EQ(operations(), (QStringList{QStringLiteral("signin"), QStringLiteral("signin")}));
    // The service knows the device by its UUID: the same guest both times.
    const auto requests = s_service->requests();
    // ASSERT rather than EXPECT, since the lines below index the list and follow the pointers.
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_NE(localservice::findParam(requests[0].query, "UUID"), nullptr);
    ASSERT_NE(localservice::findParam(requests[1].query, "UUID"), nullptr);
    EXPECT_EQ(*localservice::findParam(requests[0].query, "UUID"), *localservice::findParam(requests[1].query, "UUID"));
}

TEST_F(AppServiceTest, LogoutShowsTheGuestAtOnceAndClosesTheTunnelOnlyAfterTheGuestRegistration)
{
    const std::string key = memberKey("member@example.org", 1);
    Session member;
    member._key = QString::fromStdString(key);
    member.user_type = 1;
    member.email = QStringLiteral("member@example.org");

    auto service = started();
    // A login closes the tunnel by itself, which gives the first of the close calls. The counts in
    // this test go on from there: 2 after the completed logout, 3 after the second login, and
    // still 3 after the failed logout.
    service->loginSuccess(member);
    EXPECT_TRUE(service->hasLogin());
    EXPECT_EQ(parameter(QStringLiteral("_key")), QString::fromStdString(key));
    EXPECT_TRUE(spinUntil([&] { return closeCalls() == 1; }));

    // The gate holds back the answer to the guest registration, so the state in the middle of a
    // logout can be checked without depending on timing.
    localservice::ScriptedAnswer held;
    held.gate = "guest-registration";
    s_service->scriptNext("signin", held);
    // Counted before the logout starts, so the wait below is for its request and not for an
    // earlier one.
    const int signins = requestCount("signin");
    // The task is kept and not yet waited for. The checks that follow show that the session in
    // memory and the stored one are already changed when logout() returns, before any answer.
    auto task = service->logout();
    EXPECT_EQ(service->session.value().user_type, 0);
    EXPECT_FALSE(service->hasLogin());
    EXPECT_FALSE(service->preferences->contains(larkvale::prefs::session));
    // Waits until the service has the request. From here on the logout is held at the gate.
    ASSERT_TRUE(spinUntil([&] { return requestCount("signin") == signins + 1; }));
    // The host answers in order: once this answer is back, a close sent before it has been seen.
    runTask(vpnApi->status());
    EXPECT_EQ(closeCalls(), 1) << "no close before the guest registration answered";
    // Lets the registration finish. Only now may the task be run to its end, as it would otherwise
    // wait for an answer that is held back.
    s_service->openGate("guest-registration");
    runTask(std::move(task));
    EXPECT_TRUE(spinUntil([&] { return closeCalls() == 2; }));
    EXPECT_EQ(service->session.value().user_type, 0);
    EXPECT_NE(parameter(QStringLiteral("_key")), QString::fromStdString(key));
    // The new guest session is stored again, after the removal seen above.
    EXPECT_TRUE(service->preferences->contains(larkvale::prefs::session));

    // A failed guest registration ends the logout: the tunnel stays and "_key" keeps the old key.
    service->loginSuccess(member);
    EXPECT_TRUE(spinUntil([&] { return closeCalls() == 3; }));
    s_service->scriptNext("signin", answer(500, "down"));
    // The error reaches the caller of logout(), so it can tell a failed registration from a
    // finished logout.
    EXPECT_THROW(runTask(service->logout()), larkvale::api::HttpTextError);
    runTask(vpnApi->status());
    EXPECT_EQ(closeCalls(), 3);
    EXPECT_EQ(parameter(QStringLiteral("_key")), QString::fromStdString(key));
    // The user is shown as a guest all the same, because that step comes before the registration.
    // Session and "_key" therefore differ until a later registration or login succeeds.
    EXPECT_EQ(service->session.value().user_type, 0);
}

TEST_F(AppServiceTest, LinkModesOfTwoGroupsAreKeptApart)
{
    auto service = started();
    // A group with no saved mode gives no value at all, so the caller can choose its own default.
    EXPECT_EQ(service->readLinkMode(3), std::nullopt);
    service->saveLinkMode(3, QStringLiteral("global"));
    service->saveLinkMode(7, QStringLiteral("smart"));
    EXPECT_EQ(service->readLinkMode(3), QStringLiteral("global"));
    EXPECT_EQ(service->readLinkMode(7), QStringLiteral("smart"));
    EXPECT_TRUE(logLines.contains(QStringLiteral("  DEBUG set 3 global")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("  DEBUG get linkMode_7 smart")));
    // Ends the run first, so the values are looked up in the file with no service left to answer
    // for them.
    service.reset();
    auto stored = storedPreferences();
    // The group number is part of the key: group 3 is stored as "linkMode_3", so saving for group
    // 7 cannot overwrite it.
    EXPECT_EQ(stored->value(QStringLiteral("linkMode_3")).toString(), QStringLiteral("global"));
    EXPECT_EQ(stored->value(QStringLiteral("linkMode_7")).toString(), QStringLiteral("smart"));
}

TEST_F(AppServiceTest, UnreadableStoredSessionFailsTheReadAndStaysAsItIs)
{
    // It begins like an object but cannot be parsed, as after a damaged write.
    storedPreferences()->setValue(QStringLiteral("session"), QStringLiteral("{not json"));
    auto service = makeService();
    // init survives it: a guest session, so the application still starts and registers a guest.
    runTask(service->init());
    EXPECT_EQ(service->session.value().user_type, 0);
    // Reading directly still reports the damage. Only init turns it into a guest session.
    EXPECT_THROW(service->storedSession(), std::exception);
    // Neither the start nor the failed read has replaced the stored text.
    EXPECT_EQ(service->preferences->read(larkvale::prefs::session).value_or(QString()), QStringLiteral("{not json"));
    // Empty and not "<absent>": the parameter is set, but nothing of the broken session has gone
    // into it.
    EXPECT_EQ(parameter(QStringLiteral("_key")), QString());
}

TEST_F(AppServiceTest, RememberedLoginKeepsThePasswordInTheCredentialStoreOnly)
{
    auto service = started();
    runTask(service->saveAccountInfo(QStringLiteral("Me@Example.org"), QStringLiteral("Secret-pw1")));
    const QString stored = service->preferences->read(larkvale::prefs::account).value_or(QString());
    // The password field stays in the stored text but is empty, so the format is the same as that
    // of older values and one reader can handle both.
    EXPECT_EQ(larkvale::EncryptUtils().decrypt(stored), QStringLiteral(R"({"email":"Me@Example.org","password":""})"));
    EXPECT_EQ(credentials->secrets().value(QStringLiteral("account")), QStringLiteral("Secret-pw1"));
    auto account = runTask(service->readAccount());
    EXPECT_EQ(account.email, QStringLiteral("Me@Example.org"));
    // The two halves are joined again on reading: the email from the preferences, the password
    // from the credential store.
    EXPECT_EQ(account.password, QStringLiteral("Secret-pw1"));

    // After account deletion: both empty, and nothing left in the store.
    runTask(service->saveAccountInfo(QString(), QString()));
    EXPECT_TRUE(credentials->secrets().isEmpty());
    account = runTask(service->readAccount());
    EXPECT_EQ(account.email, QString());
    EXPECT_EQ(account.password, QString());

    // A value of an earlier release with the password inside is read as before, then moved to the store.
    service->preferences->write(larkvale::prefs::account, larkvale::EncryptUtils().encrypt(QStringLiteral(
                                                              R"({"email":"old@example.org","password":"Old-pw2"})")));
    // This read also writes: it returns the old password, puts it into the credential store and
    // stores the text again without it. The two checks after it look at both places.
    account = runTask(service->readAccount());
    EXPECT_EQ(account.email, QStringLiteral("old@example.org"));
    EXPECT_EQ(account.password, QStringLiteral("Old-pw2"));
    EXPECT_EQ(
        larkvale::EncryptUtils().decrypt(service->preferences->read(larkvale::prefs::account).value_or(QString())),
        QStringLiteral(R"({"email":"old@example.org","password":""})"));
    EXPECT_EQ(credentials->secrets().value(QStringLiteral("account")), QStringLiteral("Old-pw2"));

    // Text that neither format reads makes the read fail and is left alone.
    service->preferences->write(larkvale::prefs::account, QStringLiteral("garbage"));
    EXPECT_THROW(runTask(service->readAccount()), std::exception);
    // The failed read must not count as an empty account and overwrite the text.
    EXPECT_EQ(service->preferences->read(larkvale::prefs::account).value_or(QString()), QStringLiteral("garbage"));

    // Runs last, so it covers the lines of the saving, the reading, the move to the store and the
    // failed read.
    for (const QString &line : logLines) {
        EXPECT_FALSE(line.contains(QStringLiteral("Secret-pw1"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Old-pw2"))) << line.toStdString();
    }
}

TEST_F(AppServiceTest, WithoutACredentialStoreOnlyTheEmailIsRemembered)
{
    // With false the store refuses to write and returns nothing. The member is replaced before
    // started(), because makeService() hands over the pointer it finds at that moment.
    credentials = std::make_shared<MemoryCredentialStore>(false);
    auto service = started();
    runTask(service->saveAccountInfo(QStringLiteral("me@example.org"), QStringLiteral("Secret-pw1")));
    auto account = runTask(service->readAccount());
    EXPECT_EQ(account.email, QStringLiteral("me@example.org"));
    // No error for the caller: the login form gets the email, and the password has to be typed
    // again.
    EXPECT_EQ(account.password, QString());
    EXPECT_FALSE(QFile(dataDir.filePath(QStringLiteral("preferences.ini"))).readAll().contains("Secret"));

    // An earlier release's password is still offered once, but no longer kept in the preferences.
    service->preferences->write(larkvale::prefs::account, larkvale::EncryptUtils().encrypt(QStringLiteral(
                                                              R"({"email":"old@example.org","password":"Old-pw2"})")));
    account = runTask(service->readAccount());
    EXPECT_EQ(account.password, QStringLiteral("Old-pw2"));
    // The password is taken out of the preferences even though no store could accept it. It is
    // therefore lost after this one read, which is preferred to keeping it in the file.
    EXPECT_EQ(
        larkvale::EncryptUtils().decrypt(service->preferences->read(larkvale::prefs::account).value_or(QString())),
        QStringLiteral(R"({"email":"old@example.org","password":""})"));
}

TEST_F(AppServiceTest, NoLogLineCarriesTheSessionKey)
{
    const std::string key = memberKey("keys@example.org", 2);
    Session stored;
    stored._key = QString::fromStdString(key);
    stored.user_type = 2;
    storeSession(stored);
    auto service = started();
    // Sends the member's key to the service. The logout that follows brings a guest key as well,
    // so both kinds of key have been in use before the lines are searched.
    runTask(service->checkLoginKey());
    runTask(service->logout());
    // Without any lines the loop below would pass and prove nothing.
    ASSERT_FALSE(logLines.isEmpty());
    const QString guestKey = service->session.value()._key.value_or(QStringLiteral("-"));
    for (const QString &line : logLines) {
        EXPECT_FALSE(line.contains(QString::fromStdString(key))) << line.toStdString();
        EXPECT_FALSE(line.contains(guestKey)) << line.toStdString();
    }
}
