#pragma once
// The chosen node kept in the preferences store under "defaultNodeV2", as NodeLink JSON text.

#include "app/api/http/model/node_link.h"

#include "app/config/preferences.h"

namespace larkvale {

class AppService;

// The latency is not stored, so a node read back is unmeasured.
void saveDefaultNode(Preferences &preferences, const api::NodeLink &node);
// An empty node when nothing is stored; a stored text that is not JSON (or not a node) throws and stays as it is.
api::NodeLink readDefaultNode(const Preferences &preferences);

// The same on the application's settings store (its preferences must be open).
void saveDefaultNode(AppService &app, const api::NodeLink &node);
api::NodeLink readDefaultNode(const AppService &app);

} // namespace larkvale
