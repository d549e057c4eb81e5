#include "app/ui/desktop/main/main_app.h"

#include "app/ui/widget/agreement_dialog.h"

#include "app/api/vpn/vpn_api.h"
#include "app/ui/format/locale_string.h"
#include "app/ui/controller/app_service.h"
#include "app/ui/controller/tray_service.h"
#include "app/ui/desktop/main/main_page.h"
#include "app/ui/desktop/main/welcome_page.h"
#include "app/ui/themes/app_theme.h"
#include "platform/ui/router.h"
#include "platform/state/service_registry.h"
#include "platform/ui/translator.h"

#include <QApplication>
#include <QVBoxLayout>

#include <stdexcept>

namespace larkvale {

MainApp::MainApp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mainApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MainPage({}, this));
}

ui::Router *runDesktop(QWidget *view, WelcomeCtrl::Options welcome)
{
    auto *app = state::ServiceRegistry::find<AppService>();
    if (!app)
        throw std::logic_error("the application object needs the settings store");
    // The tray's exit closes the tunnel through the same channel client as everything else.
    state::ServiceRegistry::emplace<TrayService>(state::ServiceRegistry::find<VpnApi>());

    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        AppTheme::apply(*application);
    LocaleString().install();
    ui::Translator::instance().setLocale(app->getLocale());

    auto *router = new ui::Router(view);
    router->setObjectName(QStringLiteral("appRouter"));
    // The application's own title; the host's window keeps the one the host gave it.
    router->setWindowTitle(QStringLiteral("Lark Vale"));
    if (!welcome.showAgreement)
        welcome.showAgreement = [app] { return AgreementDialog::show(app); };
    router->addRoute(QStringLiteral("/"), [welcome = std::move(welcome)] { return new WelcomePage(welcome); });
    router->addRoute(QStringLiteral("/home"), [] { return new MainApp; });
    QLayout *layout = view->layout();
    if (!layout)
        layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router);
    router->replaceAll(QStringLiteral("/"));
    return router;
}

} // namespace larkvale
