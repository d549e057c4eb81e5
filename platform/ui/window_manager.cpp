#include "platform/ui/window_manager.h"

#include "platform/state/scope.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace larkvale::ui {

WindowManager &WindowManager::instance()
{
    return Scope::get<WindowManager>();
}

void WindowManager::ensureInitialized(QWidget *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // Installed after the host's own filter, so it sees the window's events first.
    if (m_window)
        m_window->installEventFilter(this);
}

bool WindowManager::isMinimized() const
{
    return m_window && m_window->isMinimized();
}

void WindowManager::minimize()
{
    if (m_window)
        m_window->showMinimized();
}

void WindowManager::restore()
{
    if (!m_window)
        return;
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

void WindowManager::hide()
{
    if (m_window)
        m_window->hide();
}

bool WindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    if (event->type() == QEvent::Close && m_preventClose) {
        // An accepted close event would still hide the window: refuse it, then tell the listeners once the
        // request is over, so what they do (a modal question) does not run inside it.
        event->ignore();
        QTimer::singleShot(0, this, [this] { windowClose.notify(); });
        return true;
    }
    if (event->type() == QEvent::WindowStateChange) {
        const bool was = static_cast<QWindowStateChangeEvent *>(event)->oldState().testFlag(Qt::WindowMinimized);
        const bool is = m_window->windowState().testFlag(Qt::WindowMinimized);
        if (!was && is)
            windowMinimize.notify();
        else if (was && !is)
            windowRestore.notify();
    }
    return false;
}

} // namespace larkvale::ui
