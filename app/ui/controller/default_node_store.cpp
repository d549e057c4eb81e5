#include "app/ui/controller/default_node_store.h"

#include "app/ui/controller/app_service.h"
#include "app/utils/log_utils.h"

#include <stdexcept>

namespace larkvale {

namespace {

QSettings &openPreferences(const AppService &app)
{
    if (!app.preferences)
        throw std::logic_error("the preferences store is not open yet");
    return *app.preferences;
}

} // namespace

void saveDefaultNode(QSettings &preferences, const api::NodeLink &node)
{
    preferences.setValue(QLatin1String(defaultNodeKey), QString::fromStdString(node.toJson().dump()));
    logger().d(QStringLiteral("set defaultNodeV2"));
}

api::NodeLink readDefaultNode(const QSettings &preferences)
{
    const QVariant stored = preferences.value(QLatin1String(defaultNodeKey));
    if (!stored.isValid())
        return {};
    const api::NodeLink node = api::NodeLink::fromJson(api::Json::parse(stored.toString().toStdString()));
    logger().d(QStringLiteral("get defaultNodeV2"));
    return node;
}

void saveDefaultNode(AppService &app, const api::NodeLink &node)
{
    saveDefaultNode(openPreferences(app), node);
}

api::NodeLink readDefaultNode(const AppService &app)
{
    return readDefaultNode(openPreferences(app));
}

} // namespace larkvale
