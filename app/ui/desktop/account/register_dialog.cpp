#include "app/ui/desktop/account/register_dialog.h"

#include "app/ui/desktop/account/account_form.h"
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

QCoro::Task<void> RegisterDialog::show()
{
    co_await ui::Dialogs::show(new RegisterDialog);
}

RegisterDialog::RegisterDialog(QWidget *parent)
    : QWidget(parent), m_email(new FormField(QStringLiteral("Email"), AppIcons::Person, 18, false, this)),
      m_password(new FormField(QStringLiteral("Password"), AppIcons::Lock, 18, true, this))
{
    setObjectName(QString::fromLatin1(dialogName));
    m_email->setObjectName(QString::fromLatin1(emailName));
    m_password->setObjectName(QString::fromLatin1(passwordName));
    auto *signUp = new FormButton(QStringLiteral("Sign Up"), AppTheme::green(), 110, this);
    signUp->setObjectName(QString::fromLatin1(signUpButtonName));

    const auto &units = ui::DesignUnits::instance();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(units.wi(20), units.hi(14), units.wi(20), units.hi(14));
    column->setSpacing(units.hi(8));
    column->addWidget(makeFormTitle(QStringLiteral("Welcome to Sign Up"), this));
    column->addStretch(1);
    column->addWidget(m_email);
    column->addStretch(1);
    column->addWidget(m_password);
    column->addStretch(2);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(signUp);
    column->addLayout(row);
    setFixedSize(units.wi(300) + units.wi(40), units.hi(205) + units.hi(28));

    setTabOrder(m_email->edit(), m_password->edit());
    setTabOrder(m_password->edit(), signUp);
    connect(m_email->edit(), &QLineEdit::returnPressed, signUp, &QPushButton::click);
    connect(m_password->edit(), &QLineEdit::returnPressed, signUp, &QPushButton::click);
    connect(signUp, &QPushButton::clicked, this, &RegisterDialog::submit);
    QTimer::singleShot(0, m_email->edit(), [edit = m_email->edit()] { edit->setFocus(); });
}

void RegisterDialog::submit()
{
    if (m_running)
        return;
    m_running = true;
    email = m_email->text();
    password = m_password->text();
    startBound(
        this, m_ctrl.registerAccount(email, password),
        [this](bool ok) {
            m_running = false;
            if (ok)
                QTimer::singleShot(closeDelayMs, this, [this] { ui::Dialogs::close(this); });
        },
        on_failure::logOnly);
}

} // namespace larkvale
