#include "host/window/win32_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace larkvale::host {

// Passes the window's events to handleMessage.
class Win32Window::MessageFilter : public QObject {
public:
    explicit MessageFilter(Win32Window &owner) : m_owner(owner) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_owner.m_window)
            return m_owner.handleMessage(event);
        return false;
    }

private:
    Win32Window &m_owner;
};

Win32Window::Win32Window(TunnelSupervisor &supervisor)
    : m_supervisor(supervisor), m_filter(std::make_unique<MessageFilter>(*this))
{
}

Win32Window::~Win32Window()
{
    // Derived classes destroy first, while their onDestroy still exists; this only catches a window left over.
    destroy();
}

bool Win32Window::create(const QString &title, QPoint origin, QSize clientSize)
{
    destroy();
    auto *window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                            Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("hostWindow"));
    window->setWindowTitle(title);
    window->move(origin);
    window->resize(clientSize);
    window->installEventFilter(m_filter.get());
    QObject::connect(window, &QObject::destroyed, m_filter.get(), [this]() { windowDestroyed(); });
    m_window = window;
    window->show();
    if (!onCreate()) {
        destroy();
        return false;
    }
    return true;
}

void Win32Window::destroy()
{
    if (!m_window)
        return;
    QWidget *window = m_window;
    window->removeEventFilter(m_filter.get());
    // Torn down through the destroyed signal, exactly as when the window goes away on its own.
    delete window;
}

void Win32Window::windowDestroyed()
{
    m_window = nullptr;
    onDestroy();
    m_child = nullptr;
    if (quitOnClose)
        QCoreApplication::exit(0);
    // The outside programs end with the main window, whatever the tunnel's state.
    m_supervisor.stopAll();
}

void Win32Window::setChildContent(QWidget *content)
{
    m_child = content;
    if (!m_window || !content)
        return;
    content->setParent(m_window);
    content->setGeometry(m_window->rect());
    content->show();
    content->setFocus();
}

void Win32Window::removeSizing()
{
    if (!m_window)
        return;
    m_window->setFixedSize(m_window->size());
    // Told to the shown window in place: setWindowFlag would unmap and map it again, and a window manager still
    // starting up can lose the second half and leave the window unmapped.
    const Qt::WindowFlags flags = m_window->windowFlags() & ~Qt::WindowMaximizeButtonHint;
    m_window->overrideWindowFlags(flags);
    if (QWindow *native = m_window->windowHandle())
        native->setFlags(flags);
}

void Win32Window::bringToFront()
{
    if (!m_window)
        return;
    m_window->setWindowState((m_window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) |
                             Qt::WindowActive);
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

void Win32Window::close()
{
    if (m_window)
        m_window->close();
}

bool Win32Window::handleMessage(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        // Nobody kept the window open: it is destroyed once this event is done.
        if (event->isAccepted() && m_window)
            m_window->deleteLater();
        return false;
    case QEvent::Resize:
        if (m_child && m_window)
            m_child->setGeometry(m_window->rect());
        return false;
    case QEvent::WindowActivate:
        if (m_child)
            m_child->setFocus();
        return false;
    default: return false;
    }
}

bool Win32Window::onCreate()
{
    return true;
}

void Win32Window::onDestroy() {}

} // namespace larkvale::host
