/*
 * Registers one placeholder plug-in object per fixed name, so the engine holds an entry for each
 * in list order.
 */
#include "host/window/published_plugin.h"

namespace larkvale::host {

QStringList PublishedPlugin::names()
{
    return {QStringLiteral("ConnectivityPlugin"),  QStringLiteral("FirebaseCorePlugin"),
            QStringLiteral("PermissionPlugin"),    QStringLiteral("ScreenInfoPlugin"),
            QStringLiteral("SharePlugin"),         QStringLiteral("TrayPlugin"),
            QStringLiteral("UrlLauncherPlugin"),   QStringLiteral("WindowManagerPlugin")};
}

void PublishedPlugin::registerAll(engine::Engine &engine)
{
    // The name serves twice: it selects the registrar and becomes the plug-in's role.
    for (const QString &name : names())
        engine.registrarForPlugin(name)->addPlugin(std::make_unique<PublishedPlugin>(name));
}

} // namespace larkvale::host
