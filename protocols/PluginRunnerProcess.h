// The plug-in runner process as the program sees it: started on demand, one request and response per call, killed when it fails.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "ParserApi.h"
#include "PluginRunnerMessages.h"

// What the runner answered for one datagram.
struct RunnerAnswer {
    RunnerStatus status = RunnerStatus::NoLibrary;
    std::string summary;
    std::string detail;
};

class PluginRunnerProcess {
public:
    explicit PluginRunnerProcess(std::string runnerPath);
    ~PluginRunnerProcess();
    PluginRunnerProcess(const PluginRunnerProcess&) = delete;
    PluginRunnerProcess& operator=(const PluginRunnerProcess&) = delete;

    // Starts the runner unless it is running: an empty environment, the socket as descriptor 3,
    // no other descriptor of the program, its own process group. It ends by itself when this
    // side of the socket closes. False when it cannot be started.
    bool Start();
    // Kills the runner and everything in its process group, and reaps it.
    void Stop();
    // The runner's process id, 0 while none is running.
    pid_t Pid() const { return m_pid; }

    enum class Outcome {
        Answered,  // answer holds the runner's response
        NotSent,   // the runner had already gone before it took the request
        Failed,    // it died, overran the deadline or answered nonsense: it has been stopped
    };
    // Sends the "DLL" text and the datagram's bytes and waits up to timeout for the response.
    Outcome Call(const std::string& dllText, const WSABUF& datagram, std::chrono::milliseconds timeout,
                 RunnerAnswer& answer);

private:
    using Clock = std::chrono::steady_clock;
    // Waits until the socket is ready for events or the deadline passes.
    bool WaitFor(short events, Clock::time_point deadline) const;
    bool SendRequest(const std::string& dllText, const WSABUF& datagram, Clock::time_point deadline,
                     bool& nothingSent);
    bool ReceiveResponse(Clock::time_point deadline, RunnerAnswer& answer);

    std::string m_runnerPath;
    pid_t m_pid = 0;
    int m_socket = -1;
    std::vector<char> m_inbox;  // the response being received
};
