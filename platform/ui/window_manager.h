#pragma once
// The window-management facility: the state of the application's main window, its events, and keeping it open
// when the user closes it so the application can ask first.

#include "platform/state/broadcast.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace larkvale::ui {

class WindowManager : public QObject {
    Q_OBJECT
public:
    // The facility of the current scope.
    static WindowManager &instance();

    // Manages `window` (the host's main window) from now on; a second call with another window moves over.
    void ensureInitialized(QWidget *window);
    QWidget *window() const { return m_window; }

    bool isMinimized() const;
    void minimize();
    // Back to the normal state, shown and in front.
    void restore();
    void hide();

    // While on, a close request (the title bar's button, the window manager) leaves the window open and is told
    // as windowClose instead.
    void setPreventClose(bool prevent) { m_preventClose = prevent; }
    bool isPreventClose() const { return m_preventClose; }

    Broadcast<> windowClose;
    Broadcast<> windowMinimize;
    Broadcast<> windowRestore;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    bool m_preventClose = false;
};

} // namespace larkvale::ui
