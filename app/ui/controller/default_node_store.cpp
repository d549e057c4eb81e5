/*
 * Keeps one node as JSON text under a single preferences key; the AppService overloads check that
 * the store is open and hand over to the Preferences ones.
 */
#include "app/ui/controller/default_node_store.h"

#include "app/ui/controller/app_service.h"
#include "app/utils/log_utils.h"

#include <stdexcept>

namespace larkvale {

namespace {

Preferences &openPreferences(const AppService &app)
{
    // The pointer is null until the store is opened, so a call that comes too early throws here
    // instead of dereferencing null.
    if (!app.preferences)
        throw std::logic_error("the preferences store is not open yet");
    return *app.preferences;
}

} // namespace

void saveDefaultNode(Preferences &preferences, const api::NodeLink &node)
{
    preferences.write(prefs::defaultNode, QString::fromStdString(node.toJson().dump()));
    logger().d(QStringLiteral("set defaultNodeV2"));
}

api::NodeLink readDefaultNode(const Preferences &preferences)
{
    const auto stored = preferences.read(prefs::defaultNode);
    if (!stored)
        return {};
    const api::NodeLink node = api::NodeLink::fromJson(api::Json::parse(stored->toStdString()));
    // Logged after the parse, so a stored text that throws leaves no such line.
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
