/*
 * Shows the login form filled with the remembered account and sends the typed values to the login
 * controller. show() drives the whole sequence: it reads the account, waits for the dialog, and
 * opens the sign-up dialog if that was the result. While a request runs, m_running blocks both
 * another login and the switch to sign-up.
 */
#include "app/ui/desktop/account/login_dialog.h"

#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/session_entry.h"
#include "app/ui/desktop/account/account_form.h"
#include "app/ui/desktop/account/register_dialog.h"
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

namespace {

// Dialog result that links the "Sign Up" button to show(): the button closes with it and show()
// compares against it.
constexpr int kSignUp = 1;

} // namespace

QCoro::Task<void> LoginDialog::show()
{
    // Declared outside the try block so that a failed read leaves a default account to open the
    // dialog with.
    RememberedLogin account;
    try {
        account = co_await detail::registeredAppService().readAccount();
    } catch (...) {
        // An unreadable remembered login only means empty fields.
        detail::logFailure(std::current_exception());
    }
    const int result = co_await ui::Dialogs::show(new LoginDialog(account.email, account.password));
    if (result == kSignUp)
        co_await RegisterDialog::show();
}

// The parameters hide the members of the same name: in the initialiser list `email(email)` copies
// the parameter into the member, and in the body both names mean the parameters.
LoginDialog::LoginDialog(const QString &email, const QString &password, QWidget *parent)
    : QWidget(parent), email(email), password(password),
      m_email(new FormField(ui::trKey("Email"), AppIcons::Person, 18, false, this)),
      m_password(new FormField(ui::trKey("Password"), AppIcons::Lock, 18, true, this))
{
    setObjectName(QString::fromLatin1(dialogName));
    m_email->setObjectName(QString::fromLatin1(emailName));
    m_password->setObjectName(QString::fromLatin1(passwordName));
    m_email->setText(email);
    m_password->setText(password);

    auto *signUp = new FormButton(ui::trKey("Sign Up"), AppTheme::green(), 110, this);
    signUp->setObjectName(QString::fromLatin1(signUpButtonName));
    auto *logIn = new FormButton(ui::trKey("Log In"), AppTheme::primary(), 110, this);
    logIn->setObjectName(QString::fromLatin1(loginButtonName));

    arrangeCredentialForm(this, QStringLiteral("Welcome to Log in"), m_email, m_password, signUp, logIn);
    connect(logIn, &QPushButton::clicked, this, &LoginDialog::submit);
    connect(signUp, &QPushButton::clicked, this, [this] {
        if (!m_running)
            ui::Dialogs::close(this, kSignUp);
    });
}

void LoginDialog::submit()
{
    // Keys still reach the fields under the busy overlay: one request at a time.
    if (m_running)
        return;
    // Nothing is validated here; empty fields go to the controller as they are.
    email = m_email->text();
    password = m_password->text();
    submitOnce(this, m_running, m_ctrl.login(email, password), closeDelayMs);
}

} // namespace larkvale
