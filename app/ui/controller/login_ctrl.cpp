/*
 * Supplies the login texts and the AccountHelper request to detail::enterSession(), which does the
 * rest; a request that throws comes back as false, and success is told as Outcome::Success.
 */
#include "app/ui/controller/login_ctrl.h"

#include "app/api/http/account_helper.h"
#include "app/ui/controller/session_entry.h"
#include "platform/ui/translator.h"

namespace larkvale {

QCoro::Task<bool> LoginCtrl::login(QString email, QString password)
{
    return detail::enterSession({ui::tr(QStringLiteral("Login...")),
                                 [](QString e, QString p) { return api::AccountHelper().login(e, p); }, false,
                                 ui::tr(QStringLiteral("Login success")), m_notice},
                                std::move(email), std::move(password));
}

} // namespace larkvale
