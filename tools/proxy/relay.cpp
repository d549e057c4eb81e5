#include "tools/proxy/relay.h"

#include "tools/proxy/net.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace larkvale::proxy {

namespace {

constexpr int kPipeSize = 1 << 20;
constexpr std::size_t kChunk = 1 << 20;

// One direction until end of stream or error; then the far side learns that nothing more comes. `moved` counts
// this direction's bytes as they pass; `silence` (answers only) watches for an upstream that never answers.
std::int64_t pump(int from, int to, std::atomic<std::int64_t> *counter, std::atomic<std::int64_t> &moved,
                  const SilenceWatch *silence = nullptr, const std::atomic<std::int64_t> *asked = nullptr)
{
    int pipeFds[2];
    std::int64_t total = 0;
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::shutdown(from, SHUT_RDWR);
        ::shutdown(to, SHUT_RDWR);
        return 0;
    }
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, kPipeSize);
    bool watching = silence && silence->onSilence && silence->silence.count() > 0;
    if (watching)
        setReceiveTimeout(from, silence->silence);
    for (;;) {
        const ssize_t in = ::splice(from, nullptr, pipeFds[1], nullptr, kChunk, SPLICE_F_MOVE | SPLICE_F_MORE);
        if (in < 0 && errno == EINTR)
            continue;
        if (in < 0 && watching && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nothing yet: only a question left unanswered is worth a word; then wait as long as it takes.
            if (asked->load() > 0) {
                silence->onSilence();
                watching = false;
                setReceiveTimeout(from, std::chrono::milliseconds(0));
            }
            continue;
        }
        if (watching && in > 0) {
            watching = false;
            setReceiveTimeout(from, std::chrono::milliseconds(0));
        }
        if (in <= 0) {
            if (in < 0)
                ::shutdown(to, SHUT_RDWR);
            else
                ::shutdown(to, SHUT_WR);
            break;
        }
        total += in;
        moved.fetch_add(in, std::memory_order_relaxed);
        if (counter)
            counter->fetch_add(in, std::memory_order_relaxed);
        ssize_t left = in;
        bool failed = false;
        while (left > 0) {
            const ssize_t out = ::splice(pipeFds[0], nullptr, to, nullptr, std::size_t(left), SPLICE_F_MOVE);
            if (out < 0 && errno == EINTR)
                continue;
            if (out <= 0) {
                failed = true;
                break;
            }
            left -= out;
        }
        if (failed) {
            // The reader is gone: stop the sender too.
            ::shutdown(from, SHUT_RDWR);
            break;
        }
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return total;
}

} // namespace

RelayResult relay(int client, int upstream, Traffic *traffic, const SilenceWatch &watch)
{
    RelayResult result;
    std::atomic<std::int64_t> upBytes{0};
    std::atomic<std::int64_t> downBytes{0};
    std::thread up([&] { result.up = pump(client, upstream, traffic ? &traffic->sent : nullptr, upBytes); });
    result.down = pump(upstream, client, traffic ? &traffic->received : nullptr, downBytes, &watch, &upBytes);
    up.join();
    return result;
}

} // namespace larkvale::proxy
