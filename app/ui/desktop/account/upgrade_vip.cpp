/*
 * Prompts for an upgrade and, if accepted, sends the user on according to the session: a guest to
 * the login dialog, anyone else to the pay page with their e-mail in the address. The flow ends
 * there; after a guest's login dialog closes, the pay page is not opened.
 */
#include "app/ui/desktop/account/upgrade_vip.h"

#include "app/ui/controller/app_service.h"
#include "app/ui/controller/session_entry.h"
#include "app/ui/desktop/account/login_dialog.h"
#include "app/ui/themes/app_theme.h"
#include "app/utils/app_settings.h"
#include "app/utils/url_utils.h"
#include "platform/ui/dialog_card.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/translator.h"

#include <QPushButton>

namespace larkvale {

namespace {

// Position of "Upgrade VIP" in the card's action list, counted from 0. It has to change along with
// the order of the actions.
constexpr int kUpgrade = 1;

} // namespace

QCoro::Task<void> UpgradeVip::showTipsDialog(QString message)
{
    auto *card = new ui::DialogCard(ui::trKey("Tips"), message, {ui::trKey("Cancel"), ui::trKey("Upgrade VIP")});
    card->setObjectName(QString::fromLatin1(dialogName));
    card->action(0)->setObjectName(QString::fromLatin1(cancelButtonName));
    card->action(1)->setObjectName(QString::fromLatin1(upgradeButtonName));
    if (co_await ui::Dialogs::show(card) == kUpgrade)
        co_await _upgradeVip();
}

QCoro::Task<void> UpgradeVip::_upgradeVip()
{
    const api::Session session = detail::registeredAppService().session();
    // FullyEncoded keeps the percent escapes made by payPageUrl; the default string form may
    // decode some of them. A session without an e-mail leaves the query value empty.
    if (session.userType() != api::UserType::Guest)
        co_await UrlUtils::openUrl(payPageUrl(session.email.value_or(QString())).toString(QUrl::FullyEncoded));
    else
        co_await LoginDialog::show();
}

QUrl UpgradeVip::payPageUrl(const QString &email)
{
    // Trailing slashes are dropped because the path brings its own: a site stored with two at the
    // end loses both.
    QString site = appSettings().value(QString::fromLatin1(setting_keys::makerSite));
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    // Only the unreserved characters stay: "+" and "@" must arrive as themselves, not as a space or a separator.
    const QByteArray value = email.toUtf8().toPercentEncoding("", "", '%');
    // "+" arrives here as %2B and "@" as %40. The encoded value is plain ASCII, so fromLatin1
    // loses nothing, and StrictMode rejects a malformed site instead of repairing it.
    return QUrl(site + QStringLiteral("/product/pay.php?user_email=") + QString::fromLatin1(value), QUrl::StrictMode);
}

} // namespace larkvale
