#pragma once
// Collects what the host writes to its console while alive (tests that use it link larkvale_host_tunnel).

#include "host/tunnel/host_console.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace larkvale::test {

class ConsoleTap {
public:
    ConsoleTap()
    {
        host::HostConsole::setTap([this](std::string_view text) {
            std::lock_guard lock(m_mutex);
            m_text.append(text);
            m_writes.emplace_back(text);
        });
    }
    ~ConsoleTap() { host::HostConsole::setTap({}); }
    ConsoleTap(const ConsoleTap &) = delete;
    ConsoleTap &operator=(const ConsoleTap &) = delete;

    std::string text() const
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

    // How often `needle` appears in what was written.
    std::size_t count(const std::string &needle) const
    {
        const std::string all = text();
        std::size_t n = 0;
        for (auto pos = all.find(needle); pos != std::string::npos; pos = all.find(needle, pos + needle.size()))
            ++n;
        return n;
    }

    // Each write on its own, as the host made it.
    std::vector<std::string> writes() const
    {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
    std::vector<std::string> m_writes;
};

} // namespace larkvale::test
