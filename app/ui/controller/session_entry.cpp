/*
 * Carries out one account request and hands its session to the registered AppService, first
 * through loginSuccess() and then through saveAccountInfo().
 */
#include "app/ui/controller/session_entry.h"

#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "platform/state/service_registry.h"

#include <stdexcept>

namespace larkvale::detail {

AppService &registeredAppService()
{
    AppService *app = state::ServiceRegistry::find<AppService>();
    // Thrown inside enterSession()'s try block, this ends as an error notice and false.
    if (!app)
        throw std::logic_error("no AppService registered");
    return *app;
}

QCoro::Task<bool> enterSession(SessionEntry entry, QString email, QString password)
{
    const std::shared_ptr<OperationNotice> notice = entry.notice;
    if (notice)
        notice->started(entry.busyText);
    try {
        // The email and password are not moved into the request, because saveAccountInfo() needs
        // them afterwards.
        const api::Session session = co_await entry.request(email, password);
        if (notice) {
            notice->ended(entry.infoOnSuccess ? OperationNotice::Outcome::Info : OperationNotice::Outcome::Success,
                          entry.successText);
        }
        AppService &app = registeredAppService();
        app.loginSuccess(session);
        co_await app.saveAccountInfo(email, password);
        co_return true;
    } catch (...) {
        // The handler accepts any type, so std::current_exception() is what carries the error to
        // the log and the notice.
        logFailure(std::current_exception());
        if (notice)
            notice->ended(OperationNotice::Outcome::Error, failureText(std::current_exception()));
    }
    co_return false;
}

} // namespace larkvale::detail
