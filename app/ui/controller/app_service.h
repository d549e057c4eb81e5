#pragma once
// The settings and session store: persisted preferences, device identity, language and the login session.

#include "app/api/http/model/session.h"
#include "app/config/preferences.h"
#include "app/ui/controller/credential_store.h"
#include "platform/state/controller.h"
#include "platform/state/observable.h"

#include <QLocale>
#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace larkvale {

namespace os {
class Autostart;
}

class VpnApi;

// What the login dialog fills in: the e-mail from the preferences, the password from the credential store.
struct RememberedLogin {
    QString email;
    QString password;
};

class AppService : public state::Controller {
    Q_OBJECT
public:
    // Test seams; the defaults are the platform's own.
    struct Options {
        // Empty: the per-user application-support directory.
        QString dataDir;
        // Empty: the system's locale.
        std::optional<QLocale> systemLocale;
        // Null: the platform's credential store (QtKeychain).
        std::shared_ptr<CredentialStore> credentials;
        // Told when a preference could not be written (it holds for this run only). Empty: only logged.
        std::function<void()> onSettingsNotSaved;
        // The program the start at login runs. Empty: this one.
        QString executable;
    };

    // The file under dataDir that holds the preferences.
    static constexpr const char *preferencesFileName = "preferences.ini";
    // The credential-store entry of the remembered login password.
    static constexpr const char *accountSecretKey = "account";

    // vpnApi must outlive this service.
    explicit AppService(VpnApi *vpnApi, Options options = {});
    ~AppService() override;

    // Opens the store and fills the identity that every request carries; fails when the host gives no time zone.
    QCoro::Task<void> init();

    bool hasLogin() const;
    // Validates the stored session with the service or registers a guest; fails only with that request's error.
    QCoro::Task<bool> checkLoginKey();
    // After a login or sign-up: take the session, then close the tunnel (without waiting).
    void loginSuccess(const api::Session &newSession);
    // Guest view at once; the tunnel is closed only after the guest registration succeeded.
    QCoro::Task<void> logout();

    // The e-mail goes to the preferences, the password to the credential store (nowhere when there is none).
    // Two empty texts forget the remembered login.
    QCoro::Task<void> saveAccountInfo(QString email, QString password);
    // The remembered login; both empty when nothing is remembered. Throws when the stored text cannot be read.
    QCoro::Task<RememberedLogin> readAccount();

    void saveLinkMode(int groupId, const QString &modeId);
    std::optional<QString> readLinkMode(int groupId);

    bool firstRun() const;
    void setFirstRun(bool value);

    // Desktop notifications beside the tray icon.
    void setNotifications(bool on);
    // Writes or removes the entry that starts the client, minimised, when the user logs in; false when the entry
    // could not be changed (the setting then stays as it was).
    bool setStartAtLogin(bool on);
    // Connect to the last node and mode once the start-up checks passed.
    void setConnectOnStart(bool on);

    void updateLanguage(const QString &code);
    QLocale getLocale() const;
    void open(const QString &url);

    // The login session; watchers are told on every change of session.
    state::Observable<api::Session> session;
    // The language code; watchers are the store's language observers, told after each updateLanguage.
    state::Observable<QString> language{QStringLiteral("en")};
    // Read from the store by init.
    state::Observable<bool> notifications{true};
    state::Observable<bool> startAtLogin{false};
    state::Observable<bool> connectOnStart{false};
    QString timeZone = QStringLiteral("Asia/Shanghai");
    QString dataDir = QStringLiteral("./");
    QString uuid;
    std::unique_ptr<Preferences> preferences;

    // The session in the preferences (absent when none is stored); throws when its text cannot be read.
    std::optional<api::Session> storedSession();
    // Makes `newSession` the current one: stored, its key on every request, told to the watchers.
    void setSession(const api::Session &newSession);

private:
    QCoro::Task<bool> _guestLogin();
    QString _initUUID();
    void _initLanguage();
    void _initHttpParameters();
    void openPreferences();
    os::Autostart autostart() const;
    QCoro::Task<void> closeTunnelQuietly();
    QCoro::Task<void> migrateAccountPassword(QString email, QString password);
    CredentialStore &credentials();

    VpnApi *m_vpnApi;
    Options m_options;
};

} // namespace larkvale
