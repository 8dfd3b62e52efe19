// Runs the catalogue's parser plug-ins in the plug-in runner process, so a plug-in that crashes or hangs costs one datagram, not the program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "CProtocolCatalog.h"
#include "ParserPluginHost.h"
#include "PluginHost.h"
#include "PluginRunnerProcess.h"

class PluginRunnerHost final : public ParserPluginHost {
public:
    // How long one datagram may take in the runner before it is killed.
    static constexpr std::chrono::milliseconds kDeadline{1000};

    explicit PluginRunnerHost(std::string runnerPath, CProtocolCatalog catalog = CProtocolCatalog(),
                              std::chrono::milliseconds deadline = kDeadline);

    // As PluginHost, and in addition: when the runner dies or overruns the deadline, the
    // datagram gets the error text and is accepted, and the next datagram starts a new runner.
    // A protocol without "DLL" text never reaches the runner. When the runner cannot be
    // started the plug-in is called in this process.
    void RunParserPlugin(CPacket& packet, const WSABUF& datagram) override;

    // The running runner's process id, 0 while none runs.
    pid_t RunnerPid() const { return m_runner.Pid(); }

private:
    // Starts the runner if needed; false when it cannot be started.
    bool EnsureRunner();

    CProtocolCatalog m_catalog;
    std::chrono::milliseconds m_deadline;
    PluginRunnerProcess m_runner;
    std::unique_ptr<PluginHost> m_inProcess;  // only while the runner cannot be started
};
