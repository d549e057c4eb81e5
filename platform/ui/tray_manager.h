#pragma once
// The tray-icon facility: one icon in the desktop's notification area and its left-button presses.

#include "platform/state/broadcast.h"

#include <QObject>
#include <QString>

#include <memory>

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

    // Shows the picture at `path` as the icon (replacing one shown before). Where the desktop has no tray the
    // icon is kept and shows once a tray appears.
    void setIcon(const QString &path);
    // Removes the icon.
    void destroy();
    bool hasIcon() const { return m_icon != nullptr; }

    // Told when the user presses the icon with the left button.
    Broadcast<> mouseDown;

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace larkvale::ui
