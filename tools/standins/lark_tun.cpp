// The outside tun2socks program: takes its seven options, routes the machine's traffic through the SOCKS server and
// says it entered its loop. As a stand-in (for tests that ask, and on Windows) it checks the options and stays up.

#include "tools/standins/standin_behaviour.h"
#ifdef LARKVALE_REAL_TUN
#include "tools/tun/real_tun.h"
#include "tools/tun/restore.h"
#endif

#include <string>
#include <vector>

using larkvale::standins::StandinBehaviour;

int main(int argc, char **argv)
{
    const StandinBehaviour behaviour("TUN");
    const std::vector<std::string> given(argv + 1, argv + argc);

#ifdef LARKVALE_REAL_TUN
    if (!behaviour.requested()) {
        std::string error;
        const auto options = larkvale::tun::parseTunOptions(given, error);
        if (!options) {
            StandinBehaviour::say(2, "lark-tun: " + error + "\n");
            return 2;
        }
        if (options->restore) {
            larkvale::tun::restoreNetwork();
            return 0;
        }
        larkvale::tun::runTun(*options);
    }
#endif

    behaviour.survivePipeClose();
    // The host's clean-up after a tunnel: a stand-in changed nothing.
    if (given == std::vector<std::string>{"--restore"})
        return 0;
    const std::vector<std::string> expected{"--netif-ipaddr",
                                            "192.0.2.4",
                                            "--netif-netmask",
                                            "255.255.255.0",
                                            "--loglevel",
                                            "notice",
                                            "--socks-server-addr",
                                            "127.0.0.1:1080",
                                            "--socks-udp-server-addr",
                                            "127.0.0.1:1080",
                                            "--tundev",
                                            "WINTUN",
                                            "--mtu",
                                            "1500"};
    if (given != expected) {
        std::string line = "lark-tun: unexpected options:";
        for (const auto &a : given)
            line += " [" + a + "]";
        StandinBehaviour::say(2, line + "\n");
        return 2;
    }
    behaviour.announceAndRun("NOTICE(tun2socks): entering event loop\n", [] {});
}
