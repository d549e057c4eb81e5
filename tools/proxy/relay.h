#pragma once
// Moves a TCP connection's bytes both ways between two sockets through kernel pipes (splice), counting them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace larkvale::proxy {

// Bytes carried for the local programs since the proxy started: sent towards the destinations and received back.
struct Traffic {
    std::atomic<std::int64_t> sent{0};
    std::atomic<std::int64_t> received{0};
};

struct RelayResult {
    std::int64_t up = 0;   // client to upstream
    std::int64_t down = 0; // upstream to client
};

// Called once when the upstream has not answered for `silence` after the client sent something.
struct SilenceWatch {
    std::chrono::milliseconds silence{0};
    std::function<void()> onSilence;
};

// Runs until both directions have ended; closes neither socket. Counts into traffic when given.
RelayResult relay(int client, int upstream, Traffic *traffic, const SilenceWatch &watch = {});

} // namespace larkvale::proxy
