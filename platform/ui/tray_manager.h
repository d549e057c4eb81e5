#pragma once
// The tray-icon facility: one icon in the desktop's notification area and its left-button presses.

#include "platform/state/broadcast.h"

#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace larkvale::ui {

class TrayManager : public QObject {
    Q_OBJECT
public:
    // The facility of the current scope.
    static TrayManager &instance();
    TrayManager();
    ~TrayManager() override;

    // Whether the desktop shows tray icons at all.
    static bool available();

    // The icon file's pictures a tray draws: at most 64 px, twice that at a high scale. The larger ones would only
    // hold memory.
    QIcon loadIcon(const QString &path);
    // Shows the picture at `path` as the icon (replacing one shown before). Where the desktop has no tray the
    // icon is kept and shows once a tray appears.
    void setIcon(const QString &path);
    // The same for a picture made in the program (a state of the icon); `key` names it for tests.
    void setIcon(const QIcon &icon, const QString &key);
    QString iconKey() const { return m_iconKey; }
    // The right-button menu; not owned, and kept while the icon is replaced.
    void setContextMenu(QMenu *menu);
    QMenu *contextMenu() const { return m_menu; }
    void setToolTip(const QString &text);
    QString toolTip() const { return m_toolTip; }
    // A desktop notification beside the icon; nothing without an icon.
    void showMessage(const QString &title, const QString &text);
    // Tests see the notifications here instead of on the desktop.
    void setMessageSink(std::function<void(const QString &title, const QString &text)> sink)
    {
        m_messageSink = std::move(sink);
    }
    // Removes the icon.
    void destroy();
    // Whether an icon is set, shown on the desktop or about to be.
    bool hasIcon() const { return m_icon != nullptr || m_pending; }
    // How long after the first icon the desktop is asked to show it.
    static constexpr int showDelayMs = 300;

    // Told when the user presses the icon with the left button.
    state::Broadcast<> mouseDown;

private:
    void ensureIcon();
    void showPending();

    std::unique_ptr<QSystemTrayIcon> m_icon;
    QString m_iconKey;
    QIcon m_shown;
    bool m_pending = false;
    QHash<QString, QIcon> m_loadedIcons;
    QPointer<QMenu> m_menu;
    QString m_toolTip;
    std::function<void(const QString &, const QString &)> m_messageSink;
};

} // namespace larkvale::ui
