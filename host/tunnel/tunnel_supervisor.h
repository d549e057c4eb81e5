#pragma once
// Finds, starts, watches and stops the two outside programs of the tunnel; hosts the worker sequences.

#include "host/tunnel/link_status.h"
#include "host/tunnel/tunnel_program.h"

#include <string>

namespace larkvale::host {

class TunnelSupervisor {
public:
    // Works in the executable's own directory unless told otherwise.
    TunnelSupervisor();
    TunnelSupervisor(const TunnelSupervisor &) = delete;
    TunnelSupervisor &operator=(const TunnelSupervisor &) = delete;

    // The directory holding the programs and the file "config"; their working directory too.
    void setDirectory(const std::string &dir);
    std::string directory() const;

    int findRunning();
    bool startProgram(TunnelProgram &program);
    bool open();
    bool openWithConfig(const std::string &config);
    void watch();
    void stopAll();
    bool isRunning();

    TunnelProgram proxy;
    TunnelProgram tunnel;

private:
    std::string m_directory;
};

// The one supervisor of the process.
extern TunnelSupervisor g_vpnApi;

// Worker sequences; each runs on its own detached thread and announces through the sink.
void openSequence(StatusSink &sink, std::string config, TunnelSupervisor &supervisor = g_vpnApi);
void closeSequence(StatusSink &sink, TunnelSupervisor &supervisor = g_vpnApi);
void startupCheck(StatusSink &sink, TunnelSupervisor &supervisor = g_vpnApi);

} // namespace larkvale::host
