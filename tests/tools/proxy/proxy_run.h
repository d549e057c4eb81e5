#pragma once
// One run of the built lark-proxy on an encrypted document in a directory of its own, with its output collected.

#include "tests/common/temp_dir.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace larkvale::test {

class ProxyRun {
public:
    // Writes the document as the host does and starts the proxy in that directory. `environment` entries
    // ("NAME=value") are added to ours.
    explicit ProxyRun(const nlohmann::json &document, const std::vector<std::string> &environment = {});
    ~ProxyRun();
    ProxyRun(const ProxyRun &) = delete;
    ProxyRun &operator=(const ProxyRun &) = delete;

    // Waits until its output holds `text`; false when it ends or the time runs out first.
    bool waitForOutput(const std::string &text, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Waits for the end; the wait status, or -1 when it is still running after the time-out.
    int waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::string output() const;
    pid_t pid() const { return m_pid; }
    const TempDir &dir() const { return m_dir; }
    void kill();

private:
    TempDir m_dir;
    pid_t m_pid = -1;
    int m_status = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::string m_output;
    bool m_ended = false;
};

// Children of a process, by their /proc entries.
std::vector<pid_t> childrenOf(pid_t parent);
std::string commandLineOf(pid_t pid);

} // namespace larkvale::test
