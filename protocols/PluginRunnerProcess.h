// The plug-in runner process as the program sees it: started on demand with the two rings, woken through its socket, killed when it fails.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

class PluginRunnerProcess {
public:
    using Clock = std::chrono::steady_clock;

    explicit PluginRunnerProcess(std::string runnerPath);
    ~PluginRunnerProcess();
    PluginRunnerProcess(const PluginRunnerProcess&) = delete;
    PluginRunnerProcess& operator=(const PluginRunnerProcess&) = delete;

    // Starts the runner unless it is running: an empty environment, the socket as descriptor 3,
    // the requests ring (requestsFd) as 4 and the answers ring (answersFd) as 5, no other
    // descriptor of the program, its own process group. It ends by itself when this side of the
    // socket closes. Waits up to readyTimeout for its ready message; false when it cannot be
    // started or does not say ready in time (then it has been stopped, and Failure says why).
    bool Start(std::chrono::milliseconds readyTimeout, int requestsFd, int answersFd);
    // Why the last Start failed, as it follows "the plug-in runner": "ended before it was ready
    // (exit status 1)".
    const std::string& Failure() const { return m_failure; }
    // Kills the runner and everything in its process group, and reaps it.
    void Stop();
    // The runner's process id, 0 while none is running.
    pid_t Pid() const { return m_pid; }

    enum class Wait { Woken, TimedOut, Gone };
    // Sleeps until the runner writes on the socket (Woken; what it wrote is read and dropped),
    // the deadline passes, or the runner is gone.
    Wait WaitForRunner(Clock::time_point deadline);

private:
    // Waits until the socket is readable or the deadline passes.
    bool WaitReadable(Clock::time_point deadline) const;
    enum class Ready { Ready, Ended, TimedOut, Other };
    // Reads the runner's ready message.
    Ready ReceiveReady(Clock::time_point deadline);
    // Stop, and how the runner's process ended, for Failure.
    std::string StopAndDescribe();

    std::string m_runnerPath;
    pid_t m_pid = 0;
    int m_socket = -1;
    std::string m_failure;
};
