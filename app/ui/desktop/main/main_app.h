#pragma once
// The application object: routes "/" (welcome) and "/home" (the main page), theme, locale and translations.

#include "app/ui/controller/welcome_ctrl.h"

#include <QWidget>

namespace larkvale {

namespace ui {
class Router;
}

// The page of "/home": only the main page.
class MainApp : public QWidget {
    Q_OBJECT
public:
    explicit MainApp(QWidget *parent = nullptr);
};

// Registers the tray service, then builds the application object inside `view` and shows the welcome screen,
// whose check starts after its first frame. Needs the settings store registered. Returns the router, owned by
// `view`.
ui::Router *runDesktop(QWidget *view, WelcomeCtrl::Options welcome = {});

} // namespace larkvale
