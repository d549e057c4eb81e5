#pragma once
// How a stand-in program misbehaves for a test, read from the environment; shared by lark-proxy and lark-tun.
//
// Each setting is read from LARK_<PROGRAM>_<SETTING> (e.g. LARK_PROXY_READY), falling back to
// LARK_STANDIN_<SETTING>:
//   READY=now|late|split|never   when and how the ready text is written (default now)
//   READY_DELAY_MS=n             pause before a late text, and between the halves of a split one (default 300)
//   EXIT_BEFORE_READY=code       end with this exit code before the ready text
//   CRASH_AFTER_MS=n             end abruptly n ms after the ready text
//   CHATTER=1                    keep writing lines after the ready text
//   MODE=standin                 be the stand-in even without a misbehaviour (a program that is real otherwise)
//   KEEP_SIGPIPE=1               leave SIGPIPE at the action the program was started with, as most programs do

#include <optional>
#include <string>
#include <string_view>

namespace larkvale::standins {

class StandinBehaviour {
public:
    enum class Ready { Now, Late, Split, Never };

    // `program` picks the specific variables: "PROXY" reads LARK_PROXY_*.
    explicit StandinBehaviour(std::string_view program);

    // Whether a test asked for the stand-in: MODE=standin or any misbehaviour above.
    bool requested() const { return m_requested; }

    // A write into a pipe nobody reads must not kill us (SIGPIPE is ignored), unless told to keep the action.
    void survivePipeClose() const;
    // Writes straight to standard output (1) or error (2), no stdio buffering; failures are ignored on purpose.
    static void say(int fd, std::string_view text);

    // Writes the ready text as configured (or not at all), then runs until killed, chattering or crashing as told.
    // Exits early with the configured code when told to. `tick` runs about once a second while up.
    template<typename Tick> [[noreturn]] void announceAndRun(std::string_view readyText, Tick tick) const
    {
        announce(readyText);
        for (long elapsed = 0;; elapsed += kStepMs) {
            if (m_crashAfterMs && elapsed >= *m_crashAfterMs)
                crash();
            if (m_chatter)
                say(1, "still running, nothing new\n");
            if (elapsed % 1000 == 0)
                tick();
            sleepMs(kStepMs);
        }
    }

private:
    static constexpr long kStepMs = 20;

    std::optional<std::string> setting(std::string_view name) const;
    void announce(std::string_view readyText) const;
    [[noreturn]] void crash() const;
    static void sleepMs(long ms);

    std::string m_program;
    Ready m_ready = Ready::Now;
    long m_delayMs = 300;
    std::optional<int> m_exitBeforeReady;
    std::optional<long> m_crashAfterMs;
    bool m_chatter = false;
    bool m_requested = false;
    bool m_keepSigpipe = false;
};

} // namespace larkvale::standins
