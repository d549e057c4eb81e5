#pragma once
// Stand-ins for the published plug-ins the application uses; they are registered in their fixed order.

#include "platform/engine/engine.h"
#include "platform/engine/plugin.h"

#include <QString>
#include <QStringList>

namespace larkvale::host {

class PublishedPlugin : public engine::Plugin {
public:
    explicit PublishedPlugin(QString role) : m_role(std::move(role)) {}
    const QString &role() const { return m_role; }

    // The registrar names, in the order they are registered after the VPN plug-in.
    static QStringList names();
    static void registerAll(engine::Engine &engine);

private:
    QString m_role;
};

} // namespace larkvale::host
