#include "platform/ui/tray_manager.h"

#include "platform/state/scope.h"

#include <QIcon>
#include <QSystemTrayIcon>

namespace larkvale::ui {

TrayManager &TrayManager::instance()
{
    return Scope::get<TrayManager>();
}

TrayManager::TrayManager() = default;
TrayManager::~TrayManager() = default;

bool TrayManager::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayManager::setIcon(const QString &path)
{
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>();
        connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                mouseDown.notify();
        });
    }
    m_icon->setIcon(QIcon(path));
    m_icon->show();
}

void TrayManager::destroy()
{
    m_icon.reset();
}

} // namespace larkvale::ui
