// PluginRunnerProcess: posix_spawn of the runner, the request and response with a deadline, kill and reap.
#include "PluginRunnerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

PluginRunnerProcess::PluginRunnerProcess(std::string runnerPath) : m_runnerPath(std::move(runnerPath)) {}

PluginRunnerProcess::~PluginRunnerProcess()
{
    Stop();
}

bool PluginRunnerProcess::Start(std::chrono::milliseconds readyTimeout)
{
    if (m_pid > 0)
        return true;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    // Standard input and output lead nowhere: in headless mode the program's output is its rows.
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pair[1], kRunnerSocketFd);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, kRunnerSocketFd + 1);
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
    ::close(pair[1]);
    if (result != 0) {
        ::close(pair[0]);
        return false;
    }
    const int flags = ::fcntl(pair[0], F_GETFL);
    ::fcntl(pair[0], F_SETFL, flags | O_NONBLOCK);
    m_pid = pid;
    m_socket = pair[0];
    // A runner that ended at once or hangs in its set-up has not said ready: it cannot be used.
    if (!ReceiveReady(Clock::now() + readyTimeout)) {
        Stop();
        return false;
    }
    return true;
}

bool PluginRunnerProcess::ReceiveReady(Clock::time_point deadline)
{
    RunnerReadyMessage ready;
    auto* bytes = reinterpret_cast<char*>(&ready);
    std::size_t have = 0;
    while (have < sizeof ready) {
        if (!WaitFor(POLLIN, deadline))
            return false;
        const ssize_t got = ::recv(m_socket, bytes + have, sizeof ready - have, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got <= 0)
            return false;  // the runner ended before it was ready
        have += static_cast<std::size_t>(got);
    }
    return ready.magic == kRunnerReadyMagic;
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

bool PluginRunnerProcess::WaitFor(short events, Clock::time_point deadline) const
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0)
            return false;
        pollfd entry{m_socket, events, 0};
        // One millisecond more, so a deadline that has not quite passed is not polled as zero.
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()) + 1);
        if (ready > 0)
            return true;  // readable, writable, or closed: the next read or write tells which
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready == 0 && Clock::now() >= deadline)
            return false;
    }
}

bool PluginRunnerProcess::SendRequest(const std::string& dllText, const WSABUF& datagram,
                                      Clock::time_point deadline, bool& nothingSent)
{
    RunnerRequestHeader header;
    header.magic = kRunnerRequestMagic;
    header.pathLength = static_cast<std::uint32_t>(std::min<std::size_t>(dllText.size(), kRunnerMaxPath));
    header.datagramLength = datagram.buf == nullptr ? 0 : std::min(datagram.len, kReceiveBufferSize);
    iovec parts[3] = {{&header, sizeof header},
                      {const_cast<char*>(dllText.data()), header.pathLength},
                      {datagram.buf, header.datagramLength}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 3;
    nothingSent = true;
    while (message.msg_iovlen > 0) {
        const ssize_t sent = ::sendmsg(m_socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(POLLOUT, deadline))
                continue;
            return false;
        }
        nothingSent = false;
        auto left = static_cast<std::size_t>(sent);
        while (message.msg_iovlen > 0 && left >= message.msg_iov->iov_len) {
            left -= message.msg_iov->iov_len;
            ++message.msg_iov;
            --message.msg_iovlen;
        }
        if (message.msg_iovlen > 0) {
            message.msg_iov->iov_base = static_cast<char*>(message.msg_iov->iov_base) + left;
            message.msg_iov->iov_len -= left;
        }
    }
    return true;
}

bool PluginRunnerProcess::ReceiveResponse(Clock::time_point deadline, RunnerAnswer& answer)
{
    constexpr std::size_t kChunk = 65536;
    RunnerResponseHeader header;
    std::size_t needed = sizeof header;
    std::size_t have = 0;
    const Clock::time_point spinUntil = Clock::now() + std::chrono::microseconds(kRunnerSpinMicroseconds);
    while (have < needed) {
        if (m_inbox.size() < std::max(needed, have + kChunk))
            m_inbox.resize(std::max(needed, have + kChunk));
        const ssize_t got = ::recv(m_socket, m_inbox.data() + have, m_inbox.size() - have, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nothing yet: look again for a moment (giving the runner the processor if it shares
            // it), then wait in the kernel until the deadline.
            if (Clock::now() < spinUntil)
                ::sched_yield();
            else if (!WaitFor(POLLIN, deadline))
                return false;
            continue;
        }
        if (got <= 0)
            return false;  // the runner is gone
        have += static_cast<std::size_t>(got);
        if (needed == sizeof header && have >= sizeof header) {
            std::memcpy(&header, m_inbox.data(), sizeof header);
            if (header.magic != kRunnerResponseMagic ||
                header.status > static_cast<std::uint32_t>(RunnerStatus::Exception) ||
                header.summaryLength > kRunnerMaxText || header.detailLength > kRunnerMaxText)
                return false;
            needed += std::size_t{header.summaryLength} + header.detailLength;
        }
        if (have > needed)
            return false;  // more than one response: the stream cannot be trusted
    }
    answer.status = static_cast<RunnerStatus>(header.status);
    const char* texts = m_inbox.data() + sizeof header;
    answer.summary.assign(texts, header.summaryLength);
    answer.detail.assign(texts + header.summaryLength, header.detailLength);
    return true;
}

PluginRunnerProcess::Outcome PluginRunnerProcess::Call(const std::string& dllText, const WSABUF& datagram,
                                                       std::chrono::milliseconds timeout, RunnerAnswer& answer)
{
    if (m_pid <= 0)
        return Outcome::NotSent;
    const Clock::time_point deadline = Clock::now() + timeout;
    bool nothingSent = true;
    if (!SendRequest(dllText, datagram, deadline, nothingSent)) {
        const bool gone = nothingSent && (errno == EPIPE || errno == ECONNRESET);
        Stop();
        return gone ? Outcome::NotSent : Outcome::Failed;
    }
    if (!ReceiveResponse(deadline, answer)) {
        Stop();
        return Outcome::Failed;
    }
    return Outcome::Answered;
}
