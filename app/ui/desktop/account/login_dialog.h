#pragma once
// The login dialog: e-mail and password (the remembered login filled in), "Sign Up" and "Log In".

#include "app/ui/controller/login_ctrl.h"
#include "app/ui/widget/overlay_notice.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

namespace larkvale {

class FormField;

class LoginDialog : public QWidget {
    Q_OBJECT
public:
    // Object names, for views and tests.
    static constexpr const char *dialogName = "loginDialog";
    static constexpr const char *emailName = "loginEmail";
    static constexpr const char *passwordName = "loginPassword";
    static constexpr const char *loginButtonName = "loginSubmit";
    static constexpr const char *signUpButtonName = "loginSignUp";
    // The dialog closes this long after a success.
    static constexpr int closeDelayMs = 1000;

    // Reads the remembered login, shows the dialog and completes when it is closed; "Sign Up" closes it and
    // shows the sign-up dialog before completing.
    static QCoro::Task<void> show();

    LoginDialog(const QString &email, const QString &password, QWidget *parent = nullptr);

    // The dialog state: the fields as last submitted.
    QString email;
    QString password;

private:
    void submit();

    LoginCtrl m_ctrl{std::make_shared<OverlayNotice>()};
    FormField *m_email;
    FormField *m_password;
    bool m_running = false;
};

} // namespace larkvale
