#pragma once
// A top-level window wrapper: creates the window, hosts one child content view and tears down with the window.

#include "host/tunnel/tunnel_supervisor.h"

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

namespace larkvale::host {

class Win32Window {
public:
    explicit Win32Window(TunnelSupervisor &supervisor = g_vpnApi);
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates (or recreates) the visible window whose client area has clientSize; false when onCreate fails.
    bool create(const QString &title, QPoint origin, QSize clientSize);
    // Destroys the window as a real close does: onDestroy, quit when asked, stop the tunnel programs.
    void destroy();

    QWidget *handle() const { return m_window; }
    QWidget *childContent() const { return m_child; }
    void setChildContent(QWidget *content);
    void setQuitOnClose(bool quit) { quitOnClose = quit; }
    // No resizing, no maximising.
    void removeSizing();
    // Shows the window in its normal state, even when hidden or minimised, and brings it to the front.
    void bringToFront();
    // Asks the window to close, as its close button does.
    void close();

protected:
    // Each event of the window first; true when it is handled and goes no further.
    virtual bool handleMessage(QEvent *event);
    virtual bool onCreate();
    virtual void onDestroy();

    bool quitOnClose = false;

private:
    class MessageFilter;
    void windowDestroyed();

    TunnelSupervisor &m_supervisor;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_child;
    std::unique_ptr<MessageFilter> m_filter;
};

} // namespace larkvale::host
