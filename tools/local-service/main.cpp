// larkvale-local-service: the service API stand-in on 127.0.0.1 for the demo and for tests in other processes.
#include "local_service.h"
#include "node_store.h"
#include "plain_pages.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void usage()
{
    std::cerr << "usage: larkvale-local-service [--port N] [--pages-port N] [--ca-out PATH] [--no-demo]\n";
}

} // namespace

// Returns 0 after SIGINT or SIGTERM, 2 for bad arguments and 1 when setup fails.
int main(int argc, char **argv)
{
    int port = 0;
    int pagesPort = 0;
    std::string caOut;
    bool demo = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value fails this test and ends in the usage message.
        if ((arg == "--port" || arg == "--pages-port") && i + 1 < argc) {
            char *end = nullptr;
            const long p = std::strtol(argv[++i], &end, 10);
            // The whole text must be a number, so "80x" is refused. 0 stays allowed because it
            // asks start() for an ephemeral port.
            if (*end != '\0' || p < 0 || p > 65535) {
                usage();
                return 2;
            }
            (arg == "--port" ? port : pagesPort) = int(p);
        } else if (arg == "--ca-out" && i + 1 < argc) {
            caOut = argv[++i];
        } else if (arg == "--no-demo") {
            demo = false;
        } else {
            usage();
            return 2;
        }
    }

    // Wait for the stop signals synchronously instead of in a handler.
    sigset_t stopSignals;
    // Blocked before any thread exists, since new threads inherit the mask; a thread with these
    // signals unblocked could receive one and end the process before the orderly stop.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed then returns an error instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        larkvale::localservice::LocalService service;
        if (demo) {
            service.seedDemo();
            larkvale::localservice::seedNodeDemo(service);
        }
        // Written before the service listens, so the certificate is in place once the "listening"
        // line appears.
        if (!caOut.empty() && !service.writeCaPem(caOut)) {
            std::cerr << "cannot write " << caOut << ": " << std::strerror(errno) << "\n";
            return 1;
        }
        const int bound = service.start(port);
        // Pages to fetch through the tunnel of a connected client.
        larkvale::localservice::PlainPages pages;
        const int pagesBound = pages.start("127.0.0.1", pagesPort);
        if (pagesBound == 0) {
            std::cerr << "cannot listen for the plain pages on port " << pagesPort << "\n";
            return 1;
        }
        // Printed after both ports are bound, and flushed by std::endl so that a parent process
        // reading a pipe gets it at once.
        std::cout << "listening on 127.0.0.1:" << bound << "\n"
                  << "pages on http://127.0.0.1:" << pagesBound << "/page\n"
                  << "control token " << service.controlToken() << std::endl;
        int sig = 0;
        sigwait(&stopSignals, &sig);
        service.stop();
    } catch (const std::exception &e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
