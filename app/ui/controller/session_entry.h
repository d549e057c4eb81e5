#pragma once
// Login and sign-up differ only in their texts, the request and the kind of success notification.

#include "app/api/http/model/session.h"
#include "app/ui/controller/operation_notice.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace larkvale {
class AppService;
}

namespace larkvale::detail {

// The registered settings and session store; throws std::logic_error when there is none.
AppService &registeredAppService();

struct SessionEntry {
    QString busyText;
    std::function<QCoro::Task<api::Session>(QString email, QString password)> request;
    bool infoOnSuccess = false;
    QString successText;
    // Shows the progress and outcome; null: nothing is shown.
    std::shared_ptr<OperationNotice> notice;
};

// Busy notice, request, outcome, then the session is taken and the login remembered.
QCoro::Task<bool> enterSession(SessionEntry entry, QString email, QString password);

} // namespace larkvale::detail
