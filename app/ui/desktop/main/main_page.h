#pragma once
// The shell after start-up: the top bar, the navigation column and the page area with one page at a time.

#include "app/ui/controller/app_services.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace larkvale {

class AppService;
class LeftNavigationBar;
class TrayMenu;

class MainPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageCount = 5;
    // Object names of the pages by page index (a page that names itself keeps its name).
    static const std::array<const char *, pageCount> pageKeys;

    using PageFactory = std::function<QWidget *(int index, QWidget *parent)>;

    // Empty factory: the application's five pages. Each page is made on its first visit and kept.
    MainPage(const AppServices &services, const MainControllers &controllers, PageFactory pages = {},
             QWidget *parent = nullptr);

    // The page has become the current screen: the tray icon appears and connect-on-start may go. It may have been
    // made earlier, out of sight, while the start-up checks ended. MainApp calls it when it is shown to its parent
    // (also inside a minimized or hidden window); a page used on its own is opened by whoever shows it.
    void open();

    // Refreshes what the page shows (help list, data plan), then shows it; always true.
    bool onChangePage(int index);

    int currentIndex() const { return m_current; }
    QWidget *currentPage() const { return m_built[m_current]; }
    LeftNavigationBar *navigation() const { return m_navigation; }
    // Null without a tray service.
    TrayMenu *trayMenu() const { return m_trayMenu; }
    // The right half of the top bar as shown: first line, user type, badge (or ""), and whether the pill and the
    // login button show.
    struct TopBar {
        QString name;
        QString userType;
        QString badge;
        bool upgradePill = false;
        bool loginButton = false;
    };
    TopBar topBar() const;

    static PageFactory defaultPages(const AppServices &services, const MainControllers &controllers);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_buildTopBarLeft();
    void _buildTopBarRight();
    void updateTopBar();
    void restyleTopBar();
    void showPage(int index);
    void onTrayConnect();

    PageFactory m_pages;
    AppService *m_app;
    MainControllers m_controllers;
    TrayService *m_tray;
    QWidget *m_topRight;
    QLabel *m_name = nullptr;
    QLabel *m_userType = nullptr;
    QLabel *m_badge = nullptr;
    QPushButton *m_upgrade = nullptr;
    QPushButton *m_login = nullptr;
    LeftNavigationBar *m_navigation;
    TrayMenu *m_trayMenu = nullptr;
    QStackedWidget *m_pageArea;
    std::array<QWidget *, pageCount> m_built{};
    int m_current = 0;
    bool m_painted = false;
    bool m_opened = false;
};

} // namespace larkvale
