#pragma once
// Finds, starts, watches and stops the two outside programs of the tunnel; hosts the worker sequences.

#include "host/tunnel/link_status.h"
#include "host/tunnel/tunnel_program.h"

#include <chrono>
#include <string>

namespace larkvale::host {

// The pauses of the worker sequences; tests shorten them, the product keeps these.
struct TunnelTiming {
    std::chrono::milliseconds startupDelay{500};    // before the start-up check looks for running programs
    std::chrono::milliseconds closedDelay{2000};    // between the programs ending and "closed"
    std::chrono::milliseconds readyDeadline{15000}; // a program not ready by then is ended and its start fails
};

class TunnelSupervisor {
public:
    // Works in the executable's own directory unless told otherwise.
    TunnelSupervisor();
    TunnelSupervisor(const TunnelSupervisor &) = delete;
    TunnelSupervisor &operator=(const TunnelSupervisor &) = delete;

    // The directory holding the programs and the file "config"; their working directory too.
    void setDirectory(const std::string &dir);
    std::string directory() const;

    void setTiming(const TunnelTiming &timing) { m_timing = timing; }
    const TunnelTiming &timing() const { return m_timing; }

    int findRunning();
    bool startProgram(TunnelProgram &program);
    bool open();
    // Writes "config" and opens. A config that cannot be written fails the open and starts nothing, so no
    // program ever runs with an earlier connection's file.
    bool openWithConfig(const std::string &config);
    void watch();
    void stopAll();
    bool isRunning();
    // Removes what an ended adapter left on the machine (it leaves alone what a running one owns). Nothing on
    // Windows.
    void restoreNetwork();
    // Whether the tunnel program's adapter exists on this machine's network (seen from the calling thread): without
    // it (no administrator rights, or turned off) only programs that use the SOCKS port are protected.
    bool adapterUp() const;

    TunnelProgram proxy;
    TunnelProgram tunnel;

private:
    std::string m_directory;
    TunnelTiming m_timing;
};

// The one supervisor of the process.
extern TunnelSupervisor g_vpnApi;

// Worker sequences; each runs on its own detached thread and announces through the sink.
void openSequence(StatusSink &sink, std::string config, TunnelSupervisor &supervisor = g_vpnApi);
void closeSequence(StatusSink &sink, TunnelSupervisor &supervisor = g_vpnApi);
void startupCheck(StatusSink &sink, TunnelSupervisor &supervisor = g_vpnApi);

} // namespace larkvale::host
