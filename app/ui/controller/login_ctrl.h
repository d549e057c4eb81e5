#pragma once
// The login dialog's operation, its progress and outcome told through the notice the dialog gives. Made per dialog.

#include "app/ui/controller/operation_notice.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace larkvale {

class LoginCtrl {
public:
    // `notice` shows the progress and outcome; null: nothing is shown.
    explicit LoginCtrl(std::shared_ptr<OperationNotice> notice = {}) : m_notice(std::move(notice)) {}

    // True once logged in (session taken, login remembered); false after an error notification.
    QCoro::Task<bool> login(QString email, QString password);

private:
    std::shared_ptr<OperationNotice> m_notice;
};

} // namespace larkvale
