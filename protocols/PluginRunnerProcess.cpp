// PluginRunnerProcess: posix_spawn of the runner with its rings, the wait for its wake-up bytes, kill and reap.
#include "protocols/PluginRunnerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "protocols/PluginRunnerMessages.h"

PluginRunnerProcess::PluginRunnerProcess(std::string runnerPath) : m_runnerPath(std::move(runnerPath)) {}

PluginRunnerProcess::~PluginRunnerProcess()
{
    Stop();
}

bool PluginRunnerProcess::Start(std::chrono::milliseconds readyTimeout, int requestsFd, int answersFd)
{
    if (m_pid > 0)
        return true;
    m_failure.clear();
    if (m_runnerPath.empty()) {
        m_failure = "was not found beside the program";
        return false;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        m_failure = std::string("could not be given its socket (") + std::strerror(errno) + ")";
        return false;
    }

    // The descriptors are moved above the runner's numbers first: one of them may hold a number
    // that an earlier move in the child would overwrite.
    int sources[3] = {::fcntl(pair[1], F_DUPFD_CLOEXEC, kRunnerAnswersFd + 1),
                      ::fcntl(requestsFd, F_DUPFD_CLOEXEC, kRunnerAnswersFd + 1),
                      ::fcntl(answersFd, F_DUPFD_CLOEXEC, kRunnerAnswersFd + 1)};
    ::close(pair[1]);
    auto closeSources = [&] {
        for (int fd : sources)
            if (fd >= 0)
                ::close(fd);
    };
    if (sources[0] < 0 || sources[1] < 0 || sources[2] < 0) {
        m_failure = std::string("could not be given its descriptors (") + std::strerror(errno) + ")";
        closeSources();
        ::close(pair[0]);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    // Standard input and output lead nowhere: in headless mode the program's output is its rows.
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, sources[0], kRunnerSocketFd);
    ::posix_spawn_file_actions_adddup2(&actions, sources[1], kRunnerRequestsFd);
    ::posix_spawn_file_actions_adddup2(&actions, sources[2], kRunnerAnswersFd);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, kRunnerAnswersFd + 1);
    // Signals start at their defaults and unblocked, whatever this thread has set; its own group
    // keeps a terminal's interrupt from ending it in the middle of a datagram.
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::sigdelset(&all, SIGKILL);
    ::sigdelset(&all, SIGSTOP);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                               POSIX_SPAWN_SETPGROUP));

    std::string path = m_runnerPath;
    char* argv[] = {path.data(), nullptr};
    char* envp[] = {nullptr};
    pid_t pid = 0;
    const int result = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    closeSources();
    if (result != 0) {
        m_failure = "could not be started from " + m_runnerPath + " (" + std::strerror(result) + ")";
        ::close(pair[0]);
        return false;
    }
    const int flags = ::fcntl(pair[0], F_GETFL);
    ::fcntl(pair[0], F_SETFL, flags | O_NONBLOCK);
    m_pid = pid;
    m_socket = pair[0];
    // A runner that ended at once or hangs in its set-up has not said ready: it cannot be used.
    switch (ReceiveReady(Clock::now() + readyTimeout)) {
    case Ready::Ready:
        return true;
    case Ready::Ended:
        m_failure = "ended before it was ready (" + StopAndDescribe() + ")";
        return false;
    case Ready::TimedOut:
        m_failure = "did not say it was ready within " + std::to_string(readyTimeout.count()) + " ms";
        break;
    case Ready::Other:
        m_failure = "sent something other than its ready message";
        break;
    }
    Stop();
    return false;
}

PluginRunnerProcess::Ready PluginRunnerProcess::ReceiveReady(Clock::time_point deadline)
{
    RunnerReadyMessage ready;
    auto* bytes = reinterpret_cast<char*>(&ready);
    std::size_t have = 0;
    while (have < sizeof ready) {
        if (!WaitReadable(deadline))
            return Ready::TimedOut;
        const ssize_t got = ::recv(m_socket, bytes + have, sizeof ready - have, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got <= 0)
            return have == 0 ? Ready::Ended : Ready::Other;  // the runner ended before it was ready
        have += static_cast<std::size_t>(got);
    }
    return ready.magic == kRunnerReadyMagic ? Ready::Ready : Ready::Other;
}

std::string PluginRunnerProcess::StopAndDescribe()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    // Its end of the socket closed as it exited: its status is waited for a moment without reaping
    // it, so that its group is still its own when whatever it left behind is killed.
    for (int i = 0; i < 100; ++i) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
            break;
        ::usleep(1000);
    }
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
    }
    m_pid = 0;
    if (reaped < 0)
        return "its status is unknown";
    if (WIFEXITED(status) && WEXITSTATUS(status) == kRunnerExitRights)
        return "it could not give up its rights";
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + std::to_string(WTERMSIG(status));
    return "it stopped";
}

void PluginRunnerProcess::Stop()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    if (m_pid <= 0)
        return;
    // Until it is reaped the runner's id cannot be reused, so the group is still the runner's.
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = 0;
}

bool PluginRunnerProcess::WaitReadable(Clock::time_point deadline) const
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0)
            return false;
        pollfd entry{m_socket, POLLIN, 0};
        // One millisecond more, so a deadline that has not quite passed is not polled as zero.
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()) + 1);
        if (ready > 0)
            return true;  // readable or closed: the next read tells which
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready == 0 && Clock::now() >= deadline)
            return false;
    }
}

PluginRunnerProcess::Wait PluginRunnerProcess::WaitForRunner(Clock::time_point deadline)
{
    if (m_socket < 0)
        return Wait::Gone;
    if (!WaitReadable(deadline))
        return Wait::TimedOut;
    char bytes[256];
    bool woken = false;
    for (;;) {
        const ssize_t got = ::recv(m_socket, bytes, sizeof bytes, MSG_DONTWAIT);
        if (got > 0) {
            woken = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return woken ? Wait::Woken : Wait::TimedOut;
        return Wait::Gone;  // the end of the stream: the runner has ended
    }
}
