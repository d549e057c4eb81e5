#include "tools/standins/standin_behaviour.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace larkvale::standins {

StandinBehaviour::StandinBehaviour(std::string_view program) : m_program(program)
{
    if (const auto ready = setting("READY")) {
        if (*ready == "late")
            m_ready = Ready::Late;
        else if (*ready == "split")
            m_ready = Ready::Split;
        else if (*ready == "never")
            m_ready = Ready::Never;
    }
    if (const auto delay = setting("READY_DELAY_MS"))
        m_delayMs = std::atol(delay->c_str());
    if (const auto code = setting("EXIT_BEFORE_READY"))
        m_exitBeforeReady = std::atoi(code->c_str());
    // Checked in 20 ms steps counted from the end of announce, so 50 takes effect at step 60 and a
    // ready delay is not included.
    if (const auto crash = setting("CRASH_AFTER_MS"))
        m_crashAfterMs = std::atol(crash->c_str());
    if (const auto chatter = setting("CHATTER"))
        m_chatter = *chatter == "1";
    m_requested = setting("MODE") == "standin";
    // Any non-empty value counts as a request, even CHATTER=0, whereas MODE must be exactly
    // "standin".
    for (const char *name : {"READY", "READY_DELAY_MS", "EXIT_BEFORE_READY", "CRASH_AFTER_MS", "CHATTER", "KEEP_SIGPIPE"})
        m_requested = m_requested || setting(name).has_value();
    if (const auto keep = setting("KEEP_SIGPIPE"))
        m_keepSigpipe = *keep == "1";
}

std::optional<std::string> StandinBehaviour::setting(std::string_view name) const
{
    // The program's own variable wins over the shared one; a variable that is set but empty is
    // passed over.
    for (const std::string &prefix : {"LARK_" + m_program + "_", std::string("LARK_STANDIN_")}) {
        const std::string var = prefix + std::string(name);
        if (const char *v = std::getenv(var.c_str()); v && *v)
            return std::string(v);
    }
    return std::nullopt;
}

void StandinBehaviour::announce(std::string_view readyText) const
{
    say(1, "starting up\n");
    // Tests whether a code was given, so 0 works too. _Exit skips destructors and exit handlers.
    if (m_exitBeforeReady) {
        say(2, "giving up before being ready, as told\n");
        std::_Exit(*m_exitBeforeReady);
    }
    switch (m_ready) {
    case Ready::Now:
        say(1, readyText);
        break;
    case Ready::Late:
        sleepMs(m_delayMs);
        say(1, readyText);
        break;
    case Ready::Split: {
        // Cut inside the first word, so the host must join two reads to see the whole marker.
        const auto cut = std::min<std::size_t>(6, readyText.size() / 2);
        // A 28-character text is cut at min(6, 14) = 6, one of 4 characters at 2.
        say(1, readyText.substr(0, cut));
        sleepMs(m_delayMs);
        say(1, readyText.substr(cut));
        break;
    }
    case Ready::Never:
        say(1, "warming up, not ready yet\n");
        break;
    }
}

void StandinBehaviour::crash() const
{
    say(2, "crashing, as told\n");
    std::_Exit(70);
}

void StandinBehaviour::sleepMs(long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace larkvale::standins
