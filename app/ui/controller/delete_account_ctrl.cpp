/*
 * Loads the deletion notice into an observable state and carries out the deletion itself. The
 * deletion runs in a fixed order: the request to the service, then the logout, then the clearing
 * of the remembered login. Exceptions end here, as an error state or as false.
 */
#include "app/ui/controller/delete_account_ctrl.h"

#include "app/api/http/account_helper.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/session_entry.h"
#include "platform/ui/translator.h"

namespace larkvale {

QCoro::Task<void> DeleteAccountCtrl::queryDelAccountInfo()
{
    state = state::LoadState<QString>::loading();
    try {
        const QString notice = co_await api::AccountHelper().queryDelAccountInfo();
        state = state::LoadState<QString>::success(notice);
    } catch (...) {
        detail::logFailure(std::current_exception());
        state = state::LoadState<QString>::error(QStringLiteral("error"));
    }
}

QCoro::Task<bool> DeleteAccountCtrl::deleteAccount(QString password)
{
    // Held by the task: the dialog may close while the request runs.
    const std::shared_ptr<OperationNotice> notice = m_notice;
    try {
        // Looked up inside the try, so a throw from here also ends as an error notice and false.
        AppService &app = detail::registeredAppService();
        const QString email = app.session().email.value_or(QString());
        if (notice)
            notice->started(ui::tr(QStringLiteral("Delete...")));
        co_await api::AccountHelper().deleteAccount(email, password);
        if (notice)
            notice->ended(OperationNotice::Outcome::Success, ui::tr(QStringLiteral("delete success")));
        // Reached only when the service accepted the deletion: a failed request throws past both
        // steps and leaves the session and the remembered login alone.
        co_await app.logout();
        co_await app.saveAccountInfo(QString(), QString());
        co_return true;
    } catch (...) {
        detail::logFailure(std::current_exception());
        if (notice)
            notice->ended(OperationNotice::Outcome::Error, failureText(std::current_exception()));
    }
    co_return false;
}

} // namespace larkvale
