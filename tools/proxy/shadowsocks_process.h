#pragma once
// A shadowsocks-libev program (ss-local here, ss-server in the local service) as our child: its configuration, with
// the password, is handed over in memory, never on disk or in its arguments, and it ends with us even when we are
// killed.

#include "tools/proxy/net.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace larkvale::proxy {

class ShadowsocksProcess {
public:
    ShadowsocksProcess() = default;
    ~ShadowsocksProcess();
    ShadowsocksProcess(const ShadowsocksProcess &) = delete;
    ShadowsocksProcess &operator=(const ShadowsocksProcess &) = delete;

    enum class Output { Pipe, Discard };

    // Starts `program` (found on PATH) on the JSON configuration; false with the reason when it cannot be started.
    // With Output::Discard its output goes nowhere and waitReady/drain have nothing to read.
    // `environment` ("NAME=value") is added to ours.
    bool start(const std::string &program, const std::string &configJson,
               const std::vector<std::string> &extraArguments, std::string &error, Output output = Output::Pipe,
               const std::vector<std::string> &environment = {});
    // Reads its output until `ready(output so far)` holds; false (with its output) when it ends or stays silent
    // too long.
    bool waitReady(std::chrono::milliseconds timeout, std::string &output,
                   const std::function<bool(const std::string &)> &ready);
    // Hands the rest of its output to `line` until it ends, then returns its exit status.
    template<typename Line> int drain(Line line)
    {
        std::string text;
        while (readSome(text, -1)) {
            for (auto nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n')) {
                line(text.substr(0, nl + 1));
                text.erase(0, nl + 1);
            }
        }
        return wait();
    }
    pid_t pid() const { return m_pid; }
    void terminate();
    // Asks it to end and waits for that.
    void stop();

private:
    bool readSome(std::string &into, int timeoutMs);
    int wait();

    pid_t m_pid = -1;
    Fd m_output;
};

} // namespace larkvale::proxy
