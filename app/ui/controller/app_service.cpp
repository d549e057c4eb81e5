#include "app/ui/controller/app_service.h"

#include "app/api/http/account_helper.h"
#include "app/api/http/http_utils.h"
#include "app/api/vpn/vpn_api.h"
#include "app/config/platform_config.h"
#include "app/config/stored_account.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/keychain_credential_store.h"
#include "app/utils/encrypt_utils.h"
#include "app/utils/log_utils.h"
#include "app/utils/url_utils.h"
#include "platform/os/autostart.h"
#include "platform/ui/translator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <qcoro/qcorotask.h>

#include <uuid/uuid.h>

#include <exception>

namespace larkvale {

namespace {

constexpr QFileDevice::Permissions ownerOnlyDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString uuidText(void (*generate)(uuid_t))
{
    uuid_t id;
    generate(id);
    char text[37];
    uuid_unparse_lower(id, text);
    return QString::fromLatin1(text);
}

QString keyOf(const api::Session &s)
{
    return s._key.value_or(QString());
}

} // namespace

AppService::AppService(VpnApi *vpnApi, Options options) : m_vpnApi(vpnApi), m_options(std::move(options))
{
}

AppService::~AppService() = default;

CredentialStore &AppService::credentials()
{
    if (!m_options.credentials)
        m_options.credentials = std::make_shared<KeychainCredentialStore>();
    return *m_options.credentials;
}

void AppService::openPreferences()
{
    const QString dir = m_options.dataDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                                    : m_options.dataDir;
    // The preferences hold the session key: the directory and the file are the owner's alone.
    QDir().mkpath(dir);
    QFile::setPermissions(dir, ownerOnlyDir);
    const QString file = QDir(dir).filePath(QString::fromLatin1(preferencesFileName));
    if (!QFile::exists(file)) {
        QFile create(file);
        if (create.open(QIODevice::WriteOnly))
            create.close();
    }
    // Also narrows a file left readable by an earlier release; later saves keep the mode.
    QFile::setPermissions(file, ownerOnlyFile);
    preferences = std::make_unique<Preferences>(file);
    if (!preferences->readable())
        logger().e(QStringLiteral("preferences unreadable, starting from defaults: ") + file);
    // The value still holds for this run; say that it will not survive it.
    preferences->onWriteFailure([file, told = m_options.onSettingsNotSaved] {
        logger().e(QStringLiteral("preferences not saved: ") + file);
        if (told)
            told();
    });
    dataDir = QDir(dir).absolutePath();
}

QCoro::Task<void> AppService::init()
{
    openPreferences();
    std::optional<api::Session> stored;
    try {
        stored = storedSession();
    } catch (const std::exception &e) {
        // An unreadable stored session must not keep the application from starting; the value stays as it is
        // until the next session replaces it.
        logger().e(QStringLiteral("stored session unreadable: ") + QString::fromUtf8(e.what()));
    }
    if (stored) {
        session.set(*stored);
    } else {
        api::Session guest;
        guest.user_type = 0;
        session.set(guest);
    }
    timeZone = co_await m_vpnApi->getTimeZone();
    uuid = _initUUID();
    _initLanguage();
    _initHttpParameters();
    preferences->remove(prefs::legacyDefaultNode);
    notifications = preferences->read(prefs::notifications).value_or(true);
    // The entry on disk is the truth: the user may have removed it with another tool.
    startAtLogin = preferences->read(prefs::startAtLogin).value_or(false) && autostart().enabled();
    connectOnStart = preferences->read(prefs::connectOnStart).value_or(false);
}

os::Autostart AppService::autostart() const
{
    const QString executable =
        m_options.executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.executable;
    return os::Autostart(QStringLiteral("larkvale"), executable, QStringLiteral("Lark Vale"));
}

void AppService::setNotifications(bool on)
{
    preferences->write(prefs::notifications, on);
    notifications = on;
}

bool AppService::setStartAtLogin(bool on)
{
    if (!autostart().setEnabled(on)) {
        logger().e(QStringLiteral("the start at login could not be changed"));
        startAtLogin.refresh();
        return false;
    }
    preferences->write(prefs::startAtLogin, on);
    startAtLogin = on;
    return true;
}

void AppService::setConnectOnStart(bool on)
{
    preferences->write(prefs::connectOnStart, on);
    connectOnStart = on;
}

std::optional<api::Session> AppService::storedSession()
{
    const auto value = preferences->read(prefs::session);
    if (!value)
        return std::nullopt;
    logger().d(QStringLiteral("get session"));
    const api::Session stored = api::Session::fromJson(api::Json::parse(value->toStdString()));
    logger().addSecret(keyOf(stored));
    return stored;
}

void AppService::setSession(const api::Session &newSession)
{
    logger().addSecret(keyOf(newSession));
    api::HttpUtils::setParameter(QStringLiteral("_key"), keyOf(newSession));
    preferences->write(prefs::session, QString::fromStdString(newSession.toJson().dump()));
    logger().d(QStringLiteral("set session"));
    session.set(newSession);
}

QString AppService::_initUUID()
{
    const QString stored = preferences->read(prefs::uuid).value_or(QString());
    if (!stored.isEmpty()) {
        // The device id names this machine to the service: it goes into no line.
        logger().addSecret(stored);
        logger().d(QStringLiteral("old ") + stored);
        return stored;
    }
    const QString made = EncryptUtils::md5(uuidText(uuid_generate_random) + uuidText(uuid_generate_time));
    preferences->write(prefs::uuid, made);
    logger().addSecret(made);
    logger().d(QStringLiteral("new ") + made);
    return made;
}

void AppService::_initLanguage()
{
    const auto stored = preferences->read(prefs::languageCode);
    QString code;
    if (stored) {
        code = *stored;
    } else {
        const QLocale system = m_options.systemLocale.value_or(QLocale::system());
        // languageToCode gives the current ISO code ("he", not the obsolete "iw"). The "C" locale of a bare
        // environment names no language at all.
        if (system.language() != QLocale::C && system.language() != QLocale::AnyLanguage)
            code = QLocale::languageToCode(system.language());
        if (code.isEmpty())
            code = QStringLiteral("en");
    }
    language.set(code);
    logger().d(QStringLiteral("init language ") + code);
}

void AppService::_initHttpParameters()
{
    const PlatformConfig &platform = PlatformConfig::instance();
    api::HttpUtils::initHttpOverrides();
    // Once the agreement is accepted, the connection for the sign-in opens while the rest starts. One: Qt opens
    // more on its own as requests need them, and a second one asked for here ends up as two.
    if (!firstRun())
        api::HttpUtils::preconnect(1);
    api::HttpUtils::setParameter(QStringLiteral("_key"), keyOf(session.value()));
    api::HttpUtils::setParameter(QStringLiteral("UUID"), uuid);
    api::HttpUtils::setParameter(QStringLiteral("platform"), QStringLiteral("3"));
    api::HttpUtils::setParameter(QStringLiteral("lang"), language.value());
    api::HttpUtils::setParameter(QStringLiteral("channelPackageId"), platform.channelId());
    api::HttpUtils::setParameter(QStringLiteral("version"), platform.versionName);
    api::HttpUtils::setParameter(QStringLiteral("code"), platform.versionCode);
    api::HttpUtils::setParameter(QStringLiteral("timezone"), timeZone);
}

bool AppService::hasLogin() const
{
    return session.value().signedIn();
}

QCoro::Task<bool> AppService::_guestLogin()
{
    const api::Session guest = co_await api::AccountHelper().autoRegister();
    setSession(guest);
    co_return true;
}

QCoro::Task<bool> AppService::checkLoginKey()
{
    if (hasLogin()) {
        const api::Session checked = co_await api::AccountHelper().checkKey(keyOf(session.value()));
        if (checked.userType() != api::UserType::Invalid) {
            setSession(checked);
            co_return true;
        }
    }
    co_return co_await _guestLogin();
}

QCoro::Task<void> AppService::closeTunnelQuietly()
{
    try {
        co_await m_vpnApi->close();
    } catch (const std::exception &e) {
        logger().e(QStringLiteral("close: ") + QString::fromUtf8(e.what()));
    }
}

void AppService::loginSuccess(const api::Session &newSession)
{
    setSession(newSession);
    startBound(this, closeTunnelQuietly(), on_failure::logOnly);
}

QCoro::Task<void> AppService::logout()
{
    preferences->remove(prefs::session);
    api::Session guest;
    guest.user_type = 0;
    session.set(guest);
    co_await _guestLogin();
    co_await m_vpnApi->close();
}

QCoro::Task<void> AppService::saveAccountInfo(QString email, QString password)
{
    // Only the e-mail stays in the preferences: a key shipped inside the client protects nothing.
    preferences->write(prefs::account, StoredAccount::toStored(email));
    logger().d(QStringLiteral("set account"));
    const QString key = QString::fromLatin1(accountSecretKey);
    if (password.isEmpty()) {
        co_await credentials().removeSecret(key);
    } else if (!co_await credentials().writeSecret(key, password)) {
        // No credential store on this machine: the login dialog will offer the e-mail only.
        co_await credentials().removeSecret(key);
    }
}

QCoro::Task<RememberedLogin> AppService::readAccount()
{
    RememberedLogin result;
    const auto stored = preferences->read(prefs::account);
    if (!stored)
        co_return result;
    const StoredAccount account = StoredAccount::fromStored(*stored);
    logger().d(QStringLiteral("get account"));
    const QString &email = account.email;
    const QString &legacyPassword = account.legacyPassword;
    result.email = email;
    if (!legacyPassword.isEmpty()) {
        // Written by an earlier release: move the password out of the preferences.
        co_await saveAccountInfo(email, legacyPassword);
        result.password = legacyPassword;
        co_return result;
    }
    if (!email.isEmpty()) {
        const auto secret = co_await credentials().readSecret(QString::fromLatin1(accountSecretKey));
        result.password = secret.value_or(QString());
    }
    co_return result;
}

void AppService::saveLinkMode(int groupId, const QString &modeId)
{
    preferences->write(prefs::linkMode(groupId), modeId);
    logger().d(QStringLiteral("set ") + QString::number(groupId) + u' ' + modeId);
}

std::optional<QString> AppService::readLinkMode(int groupId)
{
    const auto value = preferences->read(prefs::linkMode(groupId));
    logger().d(QStringLiteral("get linkMode_") + QString::number(groupId) + u' ' +
               value.value_or(QStringLiteral("null")));
    return value;
}

bool AppService::firstRun() const
{
    return preferences->read(prefs::firstRun).value_or(true);
}

void AppService::setFirstRun(bool value)
{
    preferences->write(prefs::firstRun, value);
}

QLocale AppService::getLocale() const
{
    if (language.value() == QLatin1String("zh"))
        return QLocale(QLocale::Chinese, QLocale::China);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

void AppService::updateLanguage(const QString &code)
{
    // The watchers of `language` are told last, once texts and the "lang" parameter already follow the choice;
    // they are told even when the code did not change, as a choice made again.
    language.updateQuietly([&code](QString &value) { value = code; });
    preferences->write(prefs::languageCode, code);
    const QLocale locale = getLocale();
    ui::Translator::instance().setLocale(locale);
    api::HttpUtils::setParameter(QStringLiteral("lang"), QLocale::languageToCode(locale.language()));
    language.refresh();
}

void AppService::open(const QString &url)
{
    startBound(this, UrlUtils::openUrl(url), on_failure::logOnly);
}

} // namespace larkvale
