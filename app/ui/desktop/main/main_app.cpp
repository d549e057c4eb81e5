#include "app/ui/desktop/main/main_app.h"

#include "app/ui/controller/app_service.h"
#include "app/ui/desktop/link/link_page.h"
#include "app/ui/desktop/main/main_page.h"
#include "app/ui/desktop/main/welcome_page.h"
#include "app/ui/format/locale_string.h"
#include "app/ui/themes/app_icons.h"
#include "app/ui/themes/app_theme.h"
#include "app/utils/asset_utils.h"
#include "platform/ui/router.h"
#include "platform/ui/translator.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace larkvale {

MainApp::MainApp(const AppServices &services, const MainControllers &controllers, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mainApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new MainPage(services, controllers, {}, this);
    layout->addWidget(m_page);
}

bool MainApp::event(QEvent *event)
{
    if (event->type() == QEvent::ShowToParent)
        m_page->open();
    return QWidget::event(event);
}

ui::Router *runDesktop(QWidget *view, DesktopParts parts)
{
    if (!parts.services.app || !parts.makeWelcomeCtrl || !parts.makeMainControllers)
        throw std::logic_error("the desktop needs the settings store and its controllers' makers");
    LocaleString().install();
    ui::Translator::instance().setLocale(parts.services.app->getLocale());

    auto *router = new ui::Router(view);
    router->setObjectName(QStringLiteral("appRouter"));
    // The application's own title; the host's window keeps the one the host gave it.
    router->setWindowTitle(QStringLiteral("Lark Vale"));
    auto openHome = [router = QPointer<ui::Router>(router)] {
        if (router && router->currentRoute() != QLatin1String("/home"))
            router->replaceAll(QStringLiteral("/home"));
    };
    // Made while the version check is answered; what it shows and does beyond the window waits for openHome.
    auto prepareHome = [router = QPointer<ui::Router>(router)] {
        if (router && router->currentRoute() != QLatin1String("/home"))
            router->prepare(QStringLiteral("/home"));
    };
    WelcomeCtrl *welcome = parts.makeWelcomeCtrl(openHome, prepareHome);
    // Once the agreement is accepted, the checks start before the theme and the pages are made, so their requests
    // are on the way meanwhile; the first run shows the agreement over the drawn welcome page.
    if (!parts.services.app->firstRun())
        welcome->start();
    // The main page's largest picture decodes while the checks run.
    LinkPage::preloadMap();

    AppTheme::useFontDir(AssetUtils::path(QStringLiteral("fonts")));
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        AppTheme::apply(*application);
    AppIcons::useFontFile(AssetUtils::path(QStringLiteral("fonts/MaterialIcons-Regular.ttf")));
    router->addRoute(QStringLiteral("/"), [welcome](QWidget *parent) { return new WelcomePage(welcome, parent); });
    router->addRoute(QStringLiteral("/home"), [parts](QWidget *parent) {
        return new MainApp(parts.services, parts.makeMainControllers(), parent);
    });
    QLayout *layout = view->layout();
    if (!layout)
        layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router);
    router->replaceAll(QStringLiteral("/"));
    return router;
}

} // namespace larkvale
