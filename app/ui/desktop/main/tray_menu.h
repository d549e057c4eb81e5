#pragma once
// The tunnel from the tray alone: the icon's state, its tooltip with the live speed, the right-button menu, and the
// desktop notifications, all told as honestly as the link page tells them.

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace larkvale {

class AppService;
class LinkCtrl;
enum class LinkHealth;

class TrayMenu : public QObject {
    Q_OBJECT
public:
    struct Options {
        LinkCtrl *link = nullptr;
        AppService *app = nullptr;
        // What the link page's button does.
        std::function<void()> connectPressed;
        std::function<void()> openWindow;
        // Asks as closing the window does.
        std::function<void()> quit;
        // Milliseconds of a steady clock; empty: the process's.
        std::function<qint64()> nowMs;
    };

    explicit TrayMenu(Options options, QObject *parent = nullptr);
    ~TrayMenu() override;

    QMenu *menu() const { return m_menu.get(); }
    // The state in one line: "Connected to Tokyo", "Reconnecting (attempt 2)…", "Disconnected".
    QString statusText() const;
    // Whether the user looks at the window now: what they just did there needs no notification.
    static bool windowSeen();

private:
    void refresh();
    void updateToolTip(bool force);
    void onHealth(LinkHealth health);

    Options m_options;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_status;
    QAction *m_connect;
    QAction *m_node;
    QAction *m_mode;
    QAction *m_open;
    QAction *m_quit;
    QIcon m_connectedIcon;
    QIcon m_disconnectedIcon;
    LinkHealth m_health;
    qint64 m_tipShownMs = -1;
};

} // namespace larkvale
