// Runs the catalogue's parser plug-ins in the plug-in runner process, so a plug-in that crashes or hangs costs one datagram, not the program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "CProtocolCatalog.h"
#include "ParserPluginHost.h"
#include "PluginHost.h"
#include "PluginRunnerProcess.h"

class PluginRunnerHost final : public ParserPluginHost {
public:
    // How long one datagram may take in the runner before it is killed.
    static constexpr std::chrono::milliseconds kDeadline{1000};
    // How long plug-ins stay in this process after the runner could not be started or never
    // said ready, before it is tried again.
    static constexpr std::chrono::milliseconds kRetryInterval{60000};

    // deadline also bounds how long a starting runner may take to say ready.
    explicit PluginRunnerHost(std::string runnerPath, CProtocolCatalog catalog = CProtocolCatalog(),
                              std::chrono::milliseconds deadline = kDeadline,
                              std::chrono::milliseconds retryInterval = kRetryInterval);

    // As PluginHost, and in addition: when a ready runner dies or overruns the deadline, the
    // datagram gets the error text and is accepted, and the next datagram starts a new runner.
    // A protocol without "DLL" text never reaches the runner. When the runner cannot be
    // started or does not say ready, the plug-in is called in this process, as by PluginHost,
    // until the retry interval has passed.
    void RunParserPlugin(CPacket& packet, const WSABUF& datagram) override;

    // The running runner's process id, 0 while none runs.
    pid_t RunnerPid() const { return m_runner.Pid(); }

private:
    using Clock = std::chrono::steady_clock;
    // Starts the runner if needed; false when it is unusable or not to be tried again yet.
    bool EnsureRunner();

    CProtocolCatalog m_catalog;
    std::chrono::milliseconds m_deadline;
    std::chrono::milliseconds m_retryInterval;
    PluginRunnerProcess m_runner;
    std::unique_ptr<PluginHost> m_inProcess;  // only while the runner is unusable
    std::optional<Clock::time_point> m_retryAt;  // set while the runner is unusable
};
