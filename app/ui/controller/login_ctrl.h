#pragma once
// The login dialog's operation, with progress and outcome in the overlay. Holds nothing; made per dialog.

#include <QString>
#include <qcoro/qcorotask.h>

namespace larkvale {

class LoginCtrl {
public:
    // True once logged in (session taken, login remembered); false after an error notification.
    QCoro::Task<bool> login(QString email, QString password);
};

} // namespace larkvale
