#pragma once
// The proxy itself: SOCKS5 on the document's listen address, Shadowsocks towards the server through ss-local.

#include <nlohmann/json.hpp>

namespace larkvale::proxy {

// Runs until killed; returns an exit code only when it cannot start or ss-local ends.
int runProxy(const nlohmann::json &document);

} // namespace larkvale::proxy
