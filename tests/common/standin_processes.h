/*
 * Works from the process table by name, so it also finds programs that the calling test did not
 * start.
 */
#pragma once
// Finding and ending the stand-in programs (lark-proxy, lark-tun) machine-wide, for tests that start them.

#include "platform/os/process_handle.h"
#include "platform/os/process_table.h"

#include <QElapsedTimer>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace larkvale::test {

inline std::vector<std::int64_t> runningIds(const std::string &name)
{
    std::vector<std::int64_t> ids;
    // A failed listing is treated as an empty one.
    for (const auto &e : os::ProcessTable::list().value_or(std::vector<os::ProcessEntry>{})) {
        if (e.name == name)
            ids.push_back(e.id);
    }
    return ids;
}

inline bool standinsRunning()
{
    return !runningIds("lark-proxy").empty() || !runningIds("lark-tun").empty();
}

// Each pass terminates and counts what it finds, and only a pass that finds nothing gives true.
// With two lark-proxy and one lark-tun, left is 3, and the table is read again after 20 ms. Once
// more than 5 seconds have passed with some left, the result is false.
inline bool killAllStandins()
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        int left = 0;
        for (const char *name : {"lark-proxy", "lark-tun"}) {
            for (auto id : runningIds(name)) {
                ++left;
                if (auto h = os::ProcessHandle::open(id, name))
                    h->terminate();
            }
        }
        if (left == 0)
            return true;
        if (timer.elapsed() > 5000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace larkvale::test
