#pragma once
// The chosen node kept in the preferences store under "defaultNodeV2", as NodeLink JSON text.

#include "app/api/http/model/node_link.h"

#include <QSettings>

namespace larkvale {

class AppService;

inline constexpr const char *defaultNodeKey = "defaultNodeV2";

// The latency is not stored, so a node read back is unmeasured.
void saveDefaultNode(QSettings &preferences, const api::NodeLink &node);
// An empty node when nothing is stored; a stored text that is not JSON (or not a node) throws and stays as it is.
api::NodeLink readDefaultNode(const QSettings &preferences);

// The same on the application's settings store (its preferences must be open).
void saveDefaultNode(AppService &app, const api::NodeLink &node);
api::NodeLink readDefaultNode(const AppService &app);

} // namespace larkvale
