/*
 * Asks for the password and has the controller delete the account. show() registers the controller
 * and starts fetching the notice; the dialog watches the controller's state, and StatusStack
 * switches between the form and the current status, with a callback that queries the notice again.
 * Pressing "Delete" runs submit(), which refuses an empty password and hands the request to
 * submitOnce. submit(), submitOnce and the cancel button share m_running, so a running request
 * blocks both a second one and "Cancel".
 */
#include "app/ui/desktop/account/delete_account_dialog.h"

#include "app/ui/widget/overlay_notice.h"

#include "app/ui/controller/app_service.h"
#include "app/ui/controller/bound_task.h"
#include "app/ui/controller/delete_account_ctrl.h"
#include "app/ui/controller/session_entry.h"
#include "app/ui/desktop/account/account_form.h"
#include "app/ui/desktop/widget/status_stack.h"
#include "app/ui/themes/app_theme.h"
#include "platform/state/service_registry.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/translator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace larkvale {

QCoro::Task<void> DeleteAccountDlg::show()
{
    auto *ctrl = state::ServiceRegistry::emplace<DeleteAccountCtrl>(std::make_shared<OverlayNotice>());
    // Starts the fetch without waiting for it, so the dialog can open while the notice is still on
    // its way.
    startBound(ctrl, ctrl->queryDelAccountInfo(), on_failure::logOnly);
    co_await ui::Dialogs::show(new DeleteAccountDlg(ctrl));
    // The dialog keeps a plain pointer to the controller, so the controller has to stay registered
    // until the dialog has closed.
    state::ServiceRegistry::remove<DeleteAccountCtrl>();
}

// Members are initialised in the order the header declares them: m_form has to stay ahead of
// m_stack, m_password, m_notice and m_email, which all receive it here.
DeleteAccountDlg::DeleteAccountDlg(DeleteAccountCtrl *ctrl, QWidget *parent)
    : QWidget(parent), m_ctrl(ctrl), m_form(new QWidget(this)),
      m_stack(new StatusStack(
          m_form, [this] { startBound(m_ctrl, m_ctrl->queryDelAccountInfo(), on_failure::logOnly); }, this)),
      m_password(new FormField(ui::trKey("Password"), AppIcons::Lock, 15, true, m_form)), m_notice(new QLabel(m_form)),
      m_email(new QLabel(m_form))
{
    setObjectName(QString::fromLatin1(dialogName));
    m_password->setObjectName(QString::fromLatin1(passwordName));
    m_notice->setObjectName(QString::fromLatin1(noticeName));
    m_email->setObjectName(QString::fromLatin1(emailName));
    const auto &units = ui::DesignUnits::instance();

    // The e-mail row: the label at the left, the address at the right, not editable.
    auto *emailRow = new QWidget(m_form);
    emailRow->setObjectName(QStringLiteral("deleteEmailRow"));
    emailRow->setAttribute(Qt::WA_StyledBackground);
    auto *emailLabel = new QLabel(emailRow);
    auto *rowLayout = new QHBoxLayout(emailRow);
    rowLayout->setContentsMargins(0, units.hi(4), 0, units.hi(4));
    rowLayout->addWidget(emailLabel);
    rowLayout->addStretch();
    rowLayout->addWidget(m_email);
    // The "#deleteEmailRow QLabel" style rule matches the address only while it is a descendant of
    // the row.
    m_email->setParent(emailRow);
    m_email->setTextFormat(Qt::PlainText);
    // Without a registered AppService, or with a session that has no e-mail, the address stays
    // blank and the dialog still opens.
    if (const AppService *app = state::ServiceRegistry::find<AppService>())
        m_email->setText(app->session().email.value_or(QString()));

    // The notice comes from the service: plain text in a scrollable area that takes the remaining height.
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *scroll = new QScrollArea(m_form);
    scroll->setObjectName(QStringLiteral("deleteNoticeArea"));
    scroll->setWidget(m_notice);
    // The label follows the viewport's width, so a long notice wraps and scrolls vertically. This
    // matters because the horizontal scroll bar is off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *cancel = new FormButton(ui::trKey("Cancel"), AppTheme::green(), 100, m_form);
    cancel->setObjectName(QString::fromLatin1(cancelButtonName));
    auto *remove = new FormButton(ui::trKey("Delete"), AppTheme::danger(), 100, m_form);
    remove->setObjectName(QString::fromLatin1(deleteButtonName));

    auto *column = new QVBoxLayout(m_form);
    column->setContentsMargins(units.wi(18), units.hi(12), units.wi(18), units.hi(12));
    column->setSpacing(units.hi(6));
    column->addWidget(makeFormTitle(ui::trKey("Delete Account"), m_form));
    column->addWidget(emailRow);
    column->addWidget(m_password);
    column->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(remove);
    column->addLayout(buttons);
    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(m_stack);

    auto restyle = [this, emailLabel] {
        emailLabel->setText(ui::tr(QStringLiteral("Email")));
        const int text = qRound(ui::usp(15));
        setStyleSheet(QStringLiteral("#deleteEmailRow { background: white; }"
                                     "#deleteEmailRow QLabel { color: #1F2430; font-size: %1px; }"
                                     "#deleteNotice { color: #4A4F5C; font-size: %2px; background: white; }"
                                     "#deleteNoticeArea { background: white; }")
                          .arg(text)
                          .arg(qRound(ui::usp(13))));
    };
    restyle();
    // Both a language change and a scale change rerun restyle, since it sets the translated label
    // as well as the font sizes.
    ui::Translator::instance().localeChanged.watch(this, restyle);
    ui::DesignUnits::instance().scaleChanged.watch(this, restyle);
    // A fixed size also sets the minimum size, which sizeHint() returns. At one pixel per unit
    // this is 340 x 300.
    setFixedSize(units.wi(320) + units.wi(20), units.hi(280) + units.hi(20));

    setTabOrder(m_password->edit(), cancel);
    setTabOrder(cancel, remove);
    // Enter goes through the button's click, so keyboard and mouse share the same path into
    // submit().
    connect(m_password->edit(), &QLineEdit::returnPressed, remove, &QPushButton::click);
    connect(remove, &QPushButton::clicked, this, &DeleteAccountDlg::submit);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (!m_running)
            ui::Dialogs::close(this);
    });
    m_ctrl->state.watch(this, [this](const auto &) { showState(); });
    // The fetch began before the dialog existed, so the state it has already reached is drawn once
    // by hand.
    showState();
}

// Fills in the notice before the stack switches to the form, and moves the focus to the password
// after that. value() is read only on success.
void DeleteAccountDlg::showState()
{
    const auto &state = m_ctrl->state();
    if (state.isSuccess())
        m_notice->setText(state.value());
    m_stack->showStatus(state.status(), state.message());
    if (state.isSuccess())
        m_password->edit()->setFocus();
}

void DeleteAccountDlg::submit()
{
    // This check can't be left to submitOnce: its task argument is evaluated before the call, and
    // a QCoro::Task starts running as soon as it is created, so a second request would already be
    // under way.
    if (m_running)
        return;
    // Checked only when the button is pressed, never while typing.
    if (m_password->text().isEmpty()) {
        m_password->setError(ui::tr(QStringLiteral("Password can't be empty")));
        return;
    }
    m_password->setError(QString());
    // An empty attempt returns earlier, so `password` then keeps the value of the previous
    // submission.
    password = m_password->text();
    submitOnce(this, m_running, m_ctrl->deleteAccount(password), closeDelayMs);
}

} // namespace larkvale
