#pragma once
// Freshness checks: offers a newer client version, and finds the routing-rule files that need a download.

#include "app/api/http/model/acl_config.h"
#include "app/api/http/model/acl_group.h"
#include "app/api/http/model/version_info.h"
#include "platform/state/controller.h"
#include "platform/state/observable.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace larkvale {

class UpdateCtrl : public state::Controller {
    Q_OBJECT
public:
    // Shows the upgrade offer and completes when the user closed it; the screens provide it.
    using ShowUpgrade = std::function<QCoro::Task<void>(api::VersionInfo current, api::VersionInfo latest)>;

    struct Options {
        // Where the rule files live: the settings store's application-support directory (required).
        QString dataDir;
        // Empty: a newer version is only logged.
        ShowUpgrade showUpgradeDialog;
    };

    explicit UpdateCtrl(Options options = {});

    // Asks the service for its version and, when it is newer, waits for the upgrade dialog. Never fails.
    QCoro::Task<void> checkUpdate();
    // The service's version for the platform; only "Windows" is known.
    QCoro::Task<api::VersionInfo> _queryVersionInfo(QString platform);
    // The group's entries whose local file is missing or differs from the published CRC-32, in order. Never fails.
    QCoro::Task<QList<api::AclConfig>> checkAcls(api::AclGroup group);

    // The running client's version record.
    static api::VersionInfo currentVersionInfo();
    // A rule-file name from the service: letters, digits, "_" and "-" (at most 64, not starting with "-"), then
    // ".acl". Nothing else is read or written under a name the service gives.
    static bool isRuleFileName(const QString &name);
    // The rule files' own subdirectory of the application-support directory (made, owner-only, when missing), so
    // no name from the service can stand for one of the client's own files.
    QString rulesDir() const;

    // Rule files larger than this are not taken.
    static constexpr qint64 kMaxRuleFileBytes = 4 * 1024 * 1024;

    // True while a version check waits for the service.
    state::Observable<bool> checking{false};
    // Set by a check that found a newer version, cleared when the next check starts.
    bool newVersion = false;

private:
    QCoro::Task<void> _showUpgradeDialog(api::VersionInfo current, api::VersionInfo latest);
    QString dataDir() const;

    Options m_options;
};

} // namespace larkvale
