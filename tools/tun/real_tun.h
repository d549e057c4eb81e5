#pragma once
// The tunnel program itself: the TUN adapter, the machine's traffic routed through the SOCKS server, and the
// network put back as it was when it ends.

#include "tools/tun/tun_options.h"

namespace larkvale::tun {

// Never returns. With administrator rights (and unless LARKVALE_TUN_PROXY_ONLY is set) it captures the machine's
// traffic; otherwise it says so, says it is ready, and waits: proxy only.
[[noreturn]] void runTun(const TunOptions &options);

} // namespace larkvale::tun
