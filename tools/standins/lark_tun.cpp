// Stand-in for the outside tun2socks program: checks its seven options, says it entered its loop, then stays up.

#include "tools/standins/standin_behaviour.h"

#include <string>
#include <vector>

using larkvale::standins::StandinBehaviour;

int main(int argc, char **argv)
{
    const StandinBehaviour behaviour("TUN");
    behaviour.survivePipeClose();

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
    const std::vector<std::string> given(argv + 1, argv + argc);
    if (given != expected) {
        std::string line = "lark-tun: unexpected options:";
        for (const auto &a : given)
            line += " [" + a + "]";
        StandinBehaviour::say(2, line + "\n");
        return 2;
    }
    behaviour.announceAndRun("NOTICE(tun2socks): entering event loop\n", [] {});
}
