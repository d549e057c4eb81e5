#include "app/main/app_runtime.h"

#include "app/api/http/http_utils.h"
#include "app/api/http/my_httpoverrides.h"
#include "platform/state/service_registry.h"
#include "platform/ui/design_units.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/loading.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/snackbar.h"
#include "platform/ui/translator.h"
#include "platform/ui/tray_manager.h"
#include "platform/ui/window_manager.h"

#include <QWidget>

namespace larkvale {

AppRuntime::AppRuntime(QWidget *window, QObject *parent) : QObject(parent)
{
    // Each call below makes its piece in the scope now, so the teardown order is this order reversed.
    ui::Translator::instance();
    ui::DesignUnits::instance();
    ui::OverlayHost::setWindow(window);
    ui::Loading::busyCount();
    ui::Dialogs::openCount();
    ui::Snackbar::isShowing();
    ui::ImageCache::instance();
    api::HttpUtils::parameters();
    api::MyHttpoverrides::current();
    ui::WindowManager::instance();
    ui::TrayManager::instance();
    state::ServiceRegistry::isRegistered<state::Controller>();
}

AppRuntime::~AppRuntime()
{
    // The view deletes this first of its children: the pages go now, while the services they use still exist.
    if (auto *view = qobject_cast<QWidget *>(parent())) {
        for (QWidget *child : view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            delete child;
    }
}

} // namespace larkvale
