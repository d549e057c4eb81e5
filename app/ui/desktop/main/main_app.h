#pragma once
// The application object: routes "/" (welcome) and "/home" (the main page), theme, locale and translations.

#include "app/ui/controller/app_services.h"
#include "app/ui/controller/welcome_ctrl.h"

#include <QWidget>

#include <functional>

namespace larkvale {

class MainPage;

namespace ui {
class Router;
}

// What the application's root hands the desktop shell.
struct DesktopParts {
    AppServices services;
    // The start-up check's controller, registered; `openHome` shows the main page, `prepareHome` makes it ahead.
    std::function<WelcomeCtrl *(std::function<void()> openHome, std::function<void()> prepareHome)> makeWelcomeCtrl;
    // The main page's controllers, registered when the page is made (out of sight, before it shows).
    std::function<MainControllers()> makeMainControllers;
};

// The page of "/home": only the main page.
class MainApp : public QWidget {
    Q_OBJECT
public:
    MainApp(const AppServices &services, const MainControllers &controllers, QWidget *parent = nullptr);

protected:
    // Shown by the router: the main page inside is open (it may have been made out of sight before).
    bool event(QEvent *event) override;

private:
    MainPage *m_page;
};

// Builds the application object inside `view` and shows the welcome screen. Its check starts at once after the
// first run, else once the screen shows (the agreement comes first). Returns the router, owned by `view`.
ui::Router *runDesktop(QWidget *view, DesktopParts parts);

} // namespace larkvale
