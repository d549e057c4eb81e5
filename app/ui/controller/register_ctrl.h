#pragma once
// The sign-up dialog's operation, its progress and outcome told through the notice the dialog gives. Made per dialog.

#include "app/ui/controller/operation_notice.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace larkvale {

class RegisterCtrl {
public:
    // `notice` shows the progress and outcome; null: nothing is shown.
    explicit RegisterCtrl(std::shared_ptr<OperationNotice> notice = {}) : m_notice(std::move(notice)) {}

    // True once signed up and logged in; false after an error notification. ("register" is a keyword.)
    QCoro::Task<bool> registerAccount(QString email, QString password);

private:
    std::shared_ptr<OperationNotice> m_notice;
};

} // namespace larkvale
