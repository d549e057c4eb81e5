/*
 * Shows the start-up checks as a stack of a loading view and a failure view, driven by the
 * controller's message and failed values. Showing the page asks the controller to start, and a
 * change of `failed` runs _buildPage(), which picks the view. The page's size feeds the shared
 * design units, whose scale change comes back through rescale().
 */
#include "app/ui/desktop/main/welcome_page.h"

#include "app/ui/controller/bound_task.h"
#include "app/ui/desktop/widget/error_widget.h"
#include "app/ui/themes/app_theme.h"
#include "app/ui/widget/linear_progress_bar.h"
#include "app/ui/widget/svg_picture.h"
#include "platform/state/required.h"
#include "platform/ui/design_units.h"

#include <QLabel>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace larkvale {

WelcomePage::WelcomePage(WelcomeCtrl *ctrl, QWidget *parent)
    : QWidget(parent), m_ctrl(state::required(ctrl, "the welcome page", "its controller"))
{
    setObjectName(QStringLiteral("welcomePage"));

    m_stack = new QStackedLayout(this);
    m_loading = _buildLoading();
    m_stack->addWidget(m_loading);
    // Needs the logo, bar and message that _buildLoading() has just made.
    rescale();
    // The controller may have failed before the page was made, so the view is chosen once by hand.
    _buildPage();
    m_ctrl->message.watch(this, [this](const QString &text) { m_message->setText(text); });
    m_ctrl->failed.watch(this, [this](bool) { _buildPage(); });
    ui::DesignUnits::instance().scaleChanged.watch(this, [this] { rescale(); });
}

WelcomePage::~WelcomePage()
{
    // Every later screen keeps the scale the welcome screen last set.
    ui::DesignUnits::instance().freeze();
}

QWidget *WelcomePage::_buildLoading()
{
    auto *view = new QWidget(this);
    view->setObjectName(QStringLiteral("welcomeLoading"));
    m_logo = new SvgPicture(QStringLiteral("icons/ic_logo.svg"), view);
    m_logo->setObjectName(QStringLiteral("welcomeLogo"));
    m_bar = new LinearProgressBar(AppTheme::primary(), AppTheme::lightBlue(), view);
    m_message = new QLabel(m_ctrl->message(), view);
    m_message->setObjectName(QStringLiteral("welcomeMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    // The message appears as written, even if it holds characters that look like markup.
    m_message->setTextFormat(Qt::PlainText);
    auto *column = new QVBoxLayout(view);
    column->addStretch();
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(m_message, 0, Qt::AlignHCenter);
    column->addStretch();
    return view;
}

void WelcomePage::_buildPage()
{
    // The old error view goes later, not now: its own "Retry" may be what started this.
    if (m_error) {
        // Deletion waits for the event loop, so the view leaves the stack and the screen now. The
        // pointer is cleared by hand because a QPointer turns null only when the object is really
        // deleted.
        m_stack->removeWidget(m_error);
        m_error->hide();
        m_error->deleteLater();
        m_error = nullptr;
    }
    if (!m_ctrl->failed()) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    // The error view shows the text it was made with: a new one per failure.
    m_error = new CustomErrorWidget(
        m_ctrl->message(), [ctrl = m_ctrl] { startBound(ctrl, ctrl->check(), on_failure::logOnly); }, this);
    m_error->setObjectName(QStringLiteral("welcomeError"));
    m_stack->addWidget(m_error);
    m_stack->setCurrentWidget(m_error);
}

void WelcomePage::rescale()
{
    const auto &units = ui::DesignUnits::instance();
    // Both sides use the width scale, which keeps the logo square.
    m_logo->setFixedSize(units.wi(40), units.wi(40));
    // At least 2 pixels high: if hi(3) comes to 1 in a low window, the bar still gets 2.
    m_bar->setFixedSize(units.wi(50), qMax(2, units.hi(3)));
    m_message->setStyleSheet(QStringLiteral("color: #7A7A7A; font-size: %1px;").arg(qRound(ui::usp(14))));
}

void WelcomePage::resizeEvent(QResizeEvent *event)
{
    ui::DesignUnits::instance().setWindowSize(size());
    QWidget::resizeEvent(event);
}

// The zero timer fires from the event loop. Its context is the controller, so the call is dropped
// if the controller goes first, but it still happens if the page does.
void WelcomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once shown and sized, not inside the event; checks that already run go on as they are.
    QTimer::singleShot(0, m_ctrl, [ctrl = m_ctrl] { ctrl->start(); });
}

} // namespace larkvale
