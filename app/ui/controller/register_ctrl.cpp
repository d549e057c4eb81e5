/*
 * Supplies the sign-up texts and the AccountHelper request to detail::enterSession(), which also
 * takes the session, so no separate login follows; success is told as Outcome::Info.
 */
#include "app/ui/controller/register_ctrl.h"

#include "app/api/http/account_helper.h"
#include "app/ui/controller/session_entry.h"
#include "platform/ui/translator.h"

namespace larkvale {

QCoro::Task<bool> RegisterCtrl::registerAccount(QString email, QString password)
{
    return detail::enterSession({ui::tr(QStringLiteral("Sign Up...")),
                                 [](QString e, QString p) { return api::AccountHelper().registerAccount(e, p); }, true,
                                 ui::tr(QStringLiteral("Sign Up success")), m_notice},
                                std::move(email), std::move(password));
}

} // namespace larkvale
