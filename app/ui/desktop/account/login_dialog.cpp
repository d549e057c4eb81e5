#include "app/ui/desktop/account/login_dialog.h"

#include "app/ui/controller/app_service.h"
#include "app/ui/controller/session_entry.h"
#include "app/ui/desktop/account/account_form.h"
#include "app/ui/desktop/account/register_dialog.h"
#include "app/ui/themes/app_theme.h"
#include "app/ui/widget/bound_task.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace larkvale {

namespace {

constexpr int kSignUp = 1;

} // namespace

QCoro::Task<void> LoginDialog::show()
{
    QMap<QString, QString> account;
    try {
        account = co_await detail::registeredAppService().readAccount();
    } catch (...) {
        // An unreadable remembered login only means empty fields.
        detail::logFailure(std::current_exception());
    }
    const int result = co_await ui::Dialogs::show(
        new LoginDialog(account.value(QStringLiteral("email")), account.value(QStringLiteral("password"))));
    if (result == kSignUp)
        co_await RegisterDialog::show();
}

LoginDialog::LoginDialog(const QString &email, const QString &password, QWidget *parent)
    : QWidget(parent), email(email), password(password),
      m_email(new FormField(QStringLiteral("Email"), AppIcons::Person, 18, false, this)),
      m_password(new FormField(QStringLiteral("Password"), AppIcons::Lock, 18, true, this))
{
    setObjectName(QString::fromLatin1(dialogName));
    m_email->setObjectName(QString::fromLatin1(emailName));
    m_password->setObjectName(QString::fromLatin1(passwordName));
    m_email->setText(email);
    m_password->setText(password);

    auto *signUp = new FormButton(QStringLiteral("Sign Up"), AppTheme::green(), 110, this);
    signUp->setObjectName(QString::fromLatin1(signUpButtonName));
    auto *logIn = new FormButton(QStringLiteral("Log In"), AppTheme::primary(), 110, this);
    logIn->setObjectName(QString::fromLatin1(loginButtonName));

    const auto &units = ui::DesignUnits::instance();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(units.wi(20), units.hi(14), units.wi(20), units.hi(14));
    column->setSpacing(units.hi(8));
    column->addWidget(makeFormTitle(QStringLiteral("Welcome to Log in"), this));
    column->addStretch(1);
    column->addWidget(m_email);
    column->addStretch(1);
    column->addWidget(m_password);
    column->addStretch(2);
    auto *row = new QHBoxLayout;
    row->addWidget(signUp);
    row->addStretch();
    row->addWidget(logIn);
    column->addLayout(row);
    setFixedSize(units.wi(300) + units.wi(40), units.hi(205) + units.hi(28));

    setTabOrder(m_email->edit(), m_password->edit());
    setTabOrder(m_password->edit(), logIn);
    setTabOrder(logIn, signUp);
    connect(m_email->edit(), &QLineEdit::returnPressed, logIn, &QPushButton::click);
    connect(m_password->edit(), &QLineEdit::returnPressed, logIn, &QPushButton::click);
    connect(logIn, &QPushButton::clicked, this, &LoginDialog::submit);
    connect(signUp, &QPushButton::clicked, this, [this] {
        if (!m_running)
            ui::Dialogs::close(this, kSignUp);
    });
    QTimer::singleShot(0, m_email->edit(), [edit = m_email->edit()] { edit->setFocus(); });
}

void LoginDialog::submit()
{
    // Keys still reach the fields under the busy overlay: one request at a time.
    if (m_running)
        return;
    m_running = true;
    email = m_email->text();
    password = m_password->text();
    startBound(
        this, m_ctrl.login(email, password),
        [this](bool ok) {
            m_running = false;
            if (ok)
                QTimer::singleShot(closeDelayMs, this, [this] { ui::Dialogs::close(this); });
        },
        on_failure::logOnly);
}

} // namespace larkvale
