// One bulk download (256 MB by default) from a local TCP source through lark-proxy + ss-server, against the same
// download through ss-local + ss-server alone with the same cipher; also the CPU time of the proxy per GB.
//
//   bench_proxy_throughput [megabytes] [runs]
#include "tests/tools/proxy/proxy_run.h"
#include "tests/tools/proxy/socks_client.h"
#include "tools/local-service/node_servers.h"
#include "tools/proxy/net.h"
#include "tools/proxy/shadowsocks_process.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace larkvale;
using Clock = std::chrono::steady_clock;

// Sends `bytes` zero bytes to every connection, then closes it.
class Source {
public:
    // One detached thread accepts and each connection gets a detached thread of its own. They all
    // use this object's members without being joined, so it has to outlive the transfers; main
    // creates it before anything else that uses the port.
    explicit Source(std::int64_t bytes) : m_bytes(bytes)
    {
        std::string error;
        m_listener = proxy::listenTcp(proxy::Address::loopback(0), error);
        // Read back from the socket, because port 0 left the choice to the system.
        m_port = proxy::localAddress(m_listener.get()).port();
        std::thread([this] {
            for (;;) {
                // Blocks until a client comes; a failed accept ends the accepting thread.
                const int fd = ::accept(m_listener.get(), nullptr, nullptr);
                if (fd < 0)
                    return;
                // The descriptor is captured by value, so each thread owns and closes its own
                // connection.
                std::thread([this, fd] {
                    // 256 KiB of zeros, built once and then just read by all connection threads.
                    static const std::string chunk(1 << 18, '\0');
                    for (std::int64_t left = m_bytes; left > 0;) {
                        // The last piece is cut to what is left. MSG_NOSIGNAL turns a client that
                        // has gone away into an error return; otherwise SIGPIPE would end the
                        // whole benchmark.
                        const ssize_t n = ::send(fd, chunk.data(),
                                                 std::size_t(std::min<std::int64_t>(left, chunk.size())), MSG_NOSIGNAL);
                        if (n <= 0)
                            break;
                        // send may take less than it was offered, so the count goes by what it
                        // took.
                        left -= n;
                    }
                    ::close(fd);
                }).detach();
            }
        }).detach();
    }
    std::uint16_t port() const { return m_port; }

private:
    std::int64_t m_bytes;
    proxy::Fd m_listener;
    std::uint16_t m_port = 0;
};

// Seconds to read everything the source sends through the SOCKS port; negative when short.
double download(std::uint16_t socksPort, std::uint16_t sourcePort, std::int64_t bytes)
{
    // Started before the SOCKS connection, so the handshake is part of the time.
    const auto start = Clock::now();
    proxy::Fd fd = test::socksConnect(socksPort, "127.0.0.1", sourcePort);
    if (!fd)
        return -1;
    std::vector<char> buffer(1 << 18);
    std::int64_t got = 0;
    for (;;) {
        const ssize_t n = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
        // 0 is the source's normal close and a negative value an error. Both end the loop, and the
        // byte count below tells a full transfer from a broken one.
        if (n <= 0)
            break;
        got += n;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return got == bytes ? seconds : -1;
}

// User plus system CPU seconds of a process so far.
double cpuSeconds(pid_t pid)
{
    // A process that has gone leaves the line empty, which gives 0 below.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The command name stands in parentheses as the second field and may itself hold spaces or a
    // closing parenthesis, so fields can be counted reliably just from the last one.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skips the parenthesis and the space after it, so the first word read is field 3, where the
    // loop's counter starts.
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; rest >> field; ++i) {
        // Fields 14 and 15 are the process's own user and system time in clock ticks.
        if (i == 14 || i == 15)
            ticks += std::stod(field);
        if (i == 15)
            break;
    }
    // At 100 ticks a second, 250 ticks are 2.5 s.
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// Works on a copy. With an even number of runs it takes the upper middle value: {1, 2, 3, 4} gives
// 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

// For each cipher, starts one ss-server and both clients, keeps them up for all runs, and prints
// one row. The processes are set up outside the timed downloads, so the figures hold transfer cost
// without start-up.
int main(int argc, char **argv)
{
    const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 256;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    // A megabyte is 2^20 bytes here: 256 becomes 268,435,456.
    const std::int64_t bytes = megabytes << 20;
    Source source(bytes);
    localservice::TestCertificates certificates;
    localservice::NodeServers servers;

    std::printf("P7: %lld MB from a local source, median of %d runs\n", static_cast<long long>(megabytes), runs);
    std::printf("%-24s %14s %14s %8s %18s %18s\n", "cipher", "lark-proxy MB/s", "ss-local MB/s", "ratio",
                "lark-proxy CPU s/GB", "its ss-local s/GB");
    int node = 1;
    for (const char *method : {"aes-256-gcm", "chacha20-ietf-poly1305"}) {
        const localservice::NodeTunnel tunnel{method, "bench-secret", "plain"};
        // A new node number per cipher, so the second cipher gets its own server instead of the
        // first one's. 0 means that no server came up.
        const int serverPort = servers.ensure(node++, tunnel, certificates);
        if (serverPort == 0) {
            std::fprintf(stderr, "ss-server did not start\n");
            return 1;
        }

        // ss-local alone, as a user of shadowsocks-libev would run it.
        const std::uint16_t plainPort = proxy::freeLoopbackPort();
        proxy::ShadowsocksProcess plain;
        std::string error;
        // Same server, password and cipher as the proxy's document below; a difference here would
        // make the ratio compare two different jobs.
        const nlohmann::json plainConfig{{"server", "127.0.0.1"},        {"server_port", serverPort},
                                         {"local_address", "127.0.0.1"}, {"local_port", plainPort},
                                         {"password", tunnel.password},  {"method", method},
                                         {"mode", "tcp_and_udp"},        {"no_delay", true}};
        std::string output;
        // Started is not yet listening: the first download must wait for the line that announces
        // the port, or it would be refused.
        if (!plain.start("ss-local", plainConfig.dump(), {}, error) ||
            !plain.waitReady(std::chrono::seconds(10), output,
                             [](const std::string &o) { return o.find("listening at") != std::string::npos; })) {
            std::fprintf(stderr, "ss-local did not start: %s%s\n", error.c_str(), output.c_str());
            return 1;
        }

        const std::uint16_t socksPort = proxy::freeLoopbackPort();
        // The cipher and password sit at the top level, the addresses and ports under
        // client_settings.
        nlohmann::json doc{
            {"password", tunnel.password}, {"method", method}, {"protocol", "origin"}, {"obfs", "plain"}};
        doc["client_settings"] = {
            {"server", "127.0.0.1"},    {"server_port", serverPort},     {"listen_address", "127.0.0.1"},
            {"listen_port", socksPort}, {"bind_ifaddress", "127.0.0.1"}, {"acl_file", ""},
            {"stat_address", ""}};
        test::ProxyRun ours(doc);
        if (!ours.waitForOutput("listening on")) {
            std::fprintf(stderr, "lark-proxy did not start: %s\n", ours.output().c_str());
            return 1;
        }
        // The proxy's own ss-local is its child process. Its id is looked up once, after the proxy
        // is listening, and 0 stands for none found, in which case its CPU time is counted as 0.
        const auto children = test::childrenOf(ours.pid());
        const pid_t ourShadowsocksProcess = children.empty() ? 0 : children.front();

        std::vector<double> oursSeconds, plainSeconds;
        double proxyCpu = 0, ssLocalCpu = 0;
        for (int i = 0; i < runs; ++i) {
            // Alternate the order so neither side always runs on a warmer machine.
            for (int side = 0; side < 2; ++side) {
                // In run 0 the proxy goes first, in run 1 plain ss-local does, and so on by turns.
                const bool oursNow = (side == 0) == (i % 2 == 0);
                if (oursNow) {
                    // Read right before and after the proxy's download, so CPU spent idling during
                    // the other side's turn is left out.
                    const double cpu0 = cpuSeconds(ours.pid()),
                                 ss0 = ourShadowsocksProcess ? cpuSeconds(ourShadowsocksProcess) : 0;
                    oursSeconds.push_back(download(socksPort, source.port(), bytes));
                    proxyCpu += cpuSeconds(ours.pid()) - cpu0;
                    ssLocalCpu += ourShadowsocksProcess ? cpuSeconds(ourShadowsocksProcess) - ss0 : 0;
                } else {
                    plainSeconds.push_back(download(plainPort, source.port(), bytes));
                }
            }
        }
        // download reports a failure as -1, which would otherwise slip into the median as an
        // impossibly quick run.
        if (std::any_of(oursSeconds.begin(), oursSeconds.end(), [](double s) { return s < 0; }) ||
            std::any_of(plainSeconds.begin(), plainSeconds.end(), [](double s) { return s < 0; })) {
            std::fprintf(stderr, "a transfer came up short\n");
            return 1;
        }
        const double mb = double(megabytes);
        // 256 MB in a median of 0.5 s is 512 MB/s.
        const double oursRate = mb / median(oursSeconds);
        const double plainRate = mb / median(plainSeconds);
        // CPU time was summed over all runs, so the volume is too: three runs of 256 MB are 0.75
        // GB.
        const double gb = double(bytes) * runs / double(1 << 30);
        std::printf("%-24s %14.0f %14.0f %8.2f %18.2f %18.2f\n", method, oursRate, plainRate, oursRate / plainRate,
                    proxyCpu / gb, ssLocalCpu / gb);
    }
    // The goal is printed for the reader; the exit code is 0 whether or not it was met.
    std::printf("goal: ratio >= 0.90\n");
    return 0;
}
