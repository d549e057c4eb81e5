#pragma once
// The proxy itself: SOCKS5 on the document's listen address, Shadowsocks towards the server through ss-local.

#include <nlohmann/json.hpp>

namespace larkvale::proxy {

// Never returns: ends the process when told to stop, when it cannot start, or when ss-local ends.
[[noreturn]] void runProxy(const nlohmann::json &document);

} // namespace larkvale::proxy
