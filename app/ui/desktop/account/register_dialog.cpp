/*
 * Shows the sign-up form and sends the typed e-mail and password to the registration controller.
 * The button leads to submit(), which copies the fields into the public members and passes the
 * request to submitOnce together with m_running.
 */
#include "app/ui/desktop/account/register_dialog.h"

#include "app/ui/controller/bound_task.h"
#include "app/ui/desktop/account/account_form.h"
#include "app/ui/themes/app_theme.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/translator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace larkvale {

QCoro::Task<void> RegisterDialog::show()
{
    co_await ui::Dialogs::show(new RegisterDialog);
}

RegisterDialog::RegisterDialog(QWidget *parent)
    : QWidget(parent), m_email(new FormField(ui::trKey("Email"), AppIcons::Person, 18, false, this)),
      m_password(new FormField(ui::trKey("Password"), AppIcons::Lock, 18, true, this))
{
    setObjectName(QString::fromLatin1(dialogName));
    m_email->setObjectName(QString::fromLatin1(emailName));
    m_password->setObjectName(QString::fromLatin1(passwordName));
    auto *signUp = new FormButton(ui::trKey("Sign Up"), AppTheme::green(), 110, this);
    signUp->setObjectName(QString::fromLatin1(signUpButtonName));

    // There is no secondary button, hence the null; Enter in either field presses "Sign Up".
    arrangeCredentialForm(this, QStringLiteral("Welcome to Sign Up"), m_email, m_password, nullptr, signUp);
    connect(signUp, &QPushButton::clicked, this, &RegisterDialog::submit);
}

void RegisterDialog::submit()
{
    // Has to come before registerAccount is called below, because that call already starts the
    // request before submitOnce gets control.
    if (m_running)
        return;
    email = m_email->text();
    password = m_password->text();
    submitOnce(this, m_running, m_ctrl.registerAccount(email, password), closeDelayMs);
}

} // namespace larkvale
