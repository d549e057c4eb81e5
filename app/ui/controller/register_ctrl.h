#pragma once
// The sign-up dialog's operation, with progress and outcome in the overlay. Holds nothing; made per dialog.

#include <QString>
#include <qcoro/qcorotask.h>

namespace larkvale {

class RegisterCtrl {
public:
    // True once signed up and logged in; false after an error notification. ("register" is a keyword.)
    QCoro::Task<bool> registerAccount(QString email, QString password);
};

} // namespace larkvale
