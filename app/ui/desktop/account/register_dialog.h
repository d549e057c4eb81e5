#pragma once
// The sign-up dialog: e-mail, password and "Sign Up"; opened only from the login dialog.

#include "app/ui/controller/register_ctrl.h"
#include "app/ui/widget/overlay_notice.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

namespace larkvale {

class FormField;

class RegisterDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *dialogName = "registerDialog";
    static constexpr const char *emailName = "registerEmail";
    static constexpr const char *passwordName = "registerPassword";
    static constexpr const char *signUpButtonName = "registerSubmit";
    static constexpr int closeDelayMs = 1000;

    // Shows the dialog and completes when it is closed.
    static QCoro::Task<void> show();

    explicit RegisterDialog(QWidget *parent = nullptr);

    QString email;
    QString password;

private:
    void submit();

    RegisterCtrl m_ctrl{std::make_shared<OverlayNotice>()};
    FormField *m_email;
    FormField *m_password;
    bool m_running = false;
};

} // namespace larkvale
