#include "platform/ui/tray_manager.h"

#include "platform/state/scope.h"

#include <QIcon>
#include <QImageReader>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

namespace larkvale::ui {

TrayManager &TrayManager::instance()
{
    return state::Scope::get<TrayManager>();
}

TrayManager::TrayManager() = default;
TrayManager::~TrayManager() = default;

bool TrayManager::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayManager::ensureIcon()
{
    if (m_icon)
        return;
    m_icon = std::make_unique<QSystemTrayIcon>();
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            mouseDown.notify();
    });
    m_icon->setContextMenu(m_menu);
    m_icon->setToolTip(m_toolTip);
}

QIcon TrayManager::loadIcon(const QString &path)
{
    // Loaded once: the tray and its menu share the pictures.
    if (const auto found = m_loadedIcons.constFind(path); found != m_loadedIcons.constEnd())
        return *found;
    QIcon icon;
    QImageReader reader(path);
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count && (i == 0 || reader.jumpToImage(i)); ++i) {
        // Sized from the header, so the large pictures are never decoded.
        if (reader.size().width() > 128)
            continue;
        const QImage image = reader.read();
        if (!image.isNull() && image.width() <= 128)
            icon.addPixmap(QPixmap::fromImage(image));
    }
    if (icon.isNull())
        icon = QIcon(path);
    m_loadedIcons.insert(path, icon);
    return icon;
}

void TrayManager::setIcon(const QString &path)
{
    setIcon(loadIcon(path), path);
}

void TrayManager::setIcon(const QIcon &icon, const QString &key)
{
    m_iconKey = key;
    m_shown = icon;
    if (m_icon) {
        m_icon->setIcon(icon);
        m_icon->show();
        return;
    }
    // Making the desktop's icon talks to the session bus and the tray, and where no bus runs, tries to start one:
    // that waits until the window has drawn its first pages, off the start's path.
    if (!m_pending) {
        m_pending = true;
        QTimer::singleShot(showDelayMs, this, [this] { showPending(); });
    }
}

void TrayManager::showPending()
{
    if (!m_pending)
        return;
    m_pending = false;
    ensureIcon();
    m_icon->setIcon(m_shown);
    m_icon->show();
}

void TrayManager::setContextMenu(QMenu *menu)
{
    m_menu = menu;
    if (m_icon)
        m_icon->setContextMenu(menu);
}

void TrayManager::setToolTip(const QString &text)
{
    m_toolTip = text;
    if (m_icon)
        m_icon->setToolTip(text);
}

void TrayManager::showMessage(const QString &title, const QString &text)
{
    if (m_messageSink) {
        m_messageSink(title, text);
        return;
    }
    showPending();
    if (m_icon)
        m_icon->showMessage(title, text, m_icon->icon());
}

void TrayManager::destroy()
{
    m_pending = false;
    m_icon.reset();
    m_iconKey.clear();
}

} // namespace larkvale::ui
