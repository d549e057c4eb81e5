#pragma once
// The upgrade dialog: the running and the offered version, the release notes, "Later" and "Upgrade".

#include "app/api/http/model/version_info.h"

#include <qcoro/qcorotask.h>

namespace larkvale {

class UpgradeDialog {
public:
    // Object names of the dialog's parts, for views and tests.
    static constexpr const char *dialogName = "upgradeDialog";
    static constexpr const char *laterButtonName = "upgradeLater";
    static constexpr const char *upgradeButtonName = "upgradeConfirm";

    // Shows the dialog over the window and completes when it is closed ("Later", outside click, Escape).
    static QCoro::Task<void> show(api::VersionInfo current, api::VersionInfo latest);
};

} // namespace larkvale
