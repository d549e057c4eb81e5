#pragma once
// The VIP upgrade prompt: a message, "Cancel" and "Upgrade VIP". Members go to the pay page, guests to the login.

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace larkvale {

class UpgradeVip {
public:
    // Object names of the prompt's parts, for views and tests.
    static constexpr const char *dialogName = "upgradeVipDialog";
    static constexpr const char *cancelButtonName = "upgradeVipCancel";
    static constexpr const char *upgradeButtonName = "upgradeVipConfirm";

    // Shows the prompt with `message` (shown as it is) and completes when it is closed. "Upgrade VIP" closes it
    // and then runs _upgradeVip.
    static QCoro::Task<void> showTipsDialog(QString message);

    // A member or VIP opens the pay page; a guest gets the login dialog instead.
    static QCoro::Task<void> _upgradeVip();

    // The deployment's maker site + "/product/pay.php?user_email=<email>", the address percent-encoded with only
    // ASCII letters, digits and "-_.~" left as they are.
    static QUrl payPageUrl(const QString &email);
};

} // namespace larkvale
