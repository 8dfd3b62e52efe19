// Receives the helper's batch messages, with poll() on the channel and an eventfd that Interrupt signals.
#include "platform/LiveCaptureSource.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/LinkFrame.h"

namespace {

// How long a helper may take to end after its channel closed before it is killed.
constexpr auto kHelperGrace = std::chrono::seconds(2);

}  // namespace

LiveCaptureSource::LiveCaptureSource(int channel, pid_t helper)
    : m_message(kChannelMessageBytes), m_channel(channel), m_helper(helper)
{
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0 && m_channel >= 0) {
        ::close(m_channel);
        m_channel = -1;
    }
}

LiveCaptureSource::~LiveCaptureSource()
{
    if (m_channel >= 0)
        ::close(m_channel);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_helper <= 0 || m_reaped)
        return;
    const auto deadline = std::chrono::steady_clock::now() + kHelperGrace;
    while (::waitpid(m_helper, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_helper, SIGKILL);
            while (::waitpid(m_helper, nullptr, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool LiveCaptureSource::WouldWait()
{
    if (!Valid() || m_interrupted.load() || !m_reader.AtEnd())
        return false;
    pollfd watched[2] = {{m_channel, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    return ::poll(watched, 2, 0) == 0;
}

std::string LiveCaptureSource::HelperEnded()
{
    std::string text = "the capture helper ended";
    int status = 0;
    if (m_helper > 0 && !m_reaped) {
        // It closed its end: give it a moment to be gone, so its exit can be named.
        for (int i = 0; i < 100; ++i) {
            const pid_t done = ::waitpid(m_helper, &status, WNOHANG);
            if (done == m_helper) {
                m_reaped = true;
                break;
            }
            if (done < 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (m_reaped && WIFSIGNALED(status))
            text += " (killed by signal " + std::to_string(WTERMSIG(status)) + ")";
        else if (m_reaped && WIFEXITED(status))
            text += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    return text + "; start the capture again";
}

bool LiveCaptureSource::NextMessage(ReceiveResult& result)
{
    const ssize_t got = ::recv(m_channel, m_message.data(), m_message.size(), MSG_DONTWAIT);
    if (got < 0 && errno != ECONNRESET) {
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            result.message = "receiving from the capture helper failed: " + std::system_category().message(errno);
        return false;
    }
    // A helper that ended while bytes it was sent lay unread resets the connection instead.
    if (got == 0 || (got < 0 && errno == ECONNRESET)) {
        result.message = HelperEnded();
        return false;
    }
    if (!m_reader.Load(m_message.data(), static_cast<std::size_t>(got))) {
        result.message = "the capture helper sent a malformed message";
        return false;
    }
    if (m_reader.Kind() == ChannelKind::Ended) {
        result.message = m_reader.Text().empty() ? HelperEnded() : m_reader.Text();
        return false;
    }
    if (m_reader.Kind() == ChannelKind::Batch)
        m_dropped.store(m_reader.Dropped());
    return true;
}

ReceiveResult LiveCaptureSource::Receive(unsigned char* buffer, std::size_t capacity)
{
    ReceiveResult result;
    if (!Valid()) {
        result.message = "the capture channel is not open";
        return result;
    }
    // Under load messages are nearly always waiting: each holds many datagrams, and poll() only
    // runs when the channel is empty, to wait for the next one or for Interrupt.
    bool mayBeReady = true;
    bool fresh = false;
    for (;;) {
        if (m_interrupted.load()) {
            result.status = ReceiveResult::Status::Interrupted;
            return result;
        }
        std::optional<ChannelDatagram> datagram = m_reader.Next();
        if (!datagram) {
            if (!mayBeReady) {
                pollfd watched[2] = {{m_channel, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
                if (::poll(watched, 2, -1) < 0) {
                    if (errno == EINTR)
                        continue;
                    result.message = "waiting for datagrams failed: " + std::system_category().message(errno);
                    return result;
                }
                if (watched[1].revents != 0) {
                    // The eventfd stays signalled, so every later Receive is interrupted at once too.
                    m_interrupted.store(true);
                    continue;
                }
                if (watched[0].revents == 0)
                    continue;
            }
            if (!NextMessage(result)) {
                if (!result.message.empty())
                    return result;
                mayBeReady = false;
                continue;
            }
            // Only the first of a message came with a read from the kernel; the rest were read with it.
            fresh = true;
            continue;
        }
        result.fresh = fresh;
        result.when.tv_sec = static_cast<std::time_t>(datagram->seconds);
        result.when.tv_nsec = static_cast<long>(datagram->nanoseconds);
        const std::size_t copied = std::min(datagram->length, capacity);
        const std::size_t length = WithoutPadding(datagram->data, copied);
        // Only the datagram's bytes are copied: the buffer beyond them stays as the caller keeps it.
        std::memcpy(buffer, datagram->data, length);
        result.status = ReceiveResult::Status::Datagram;
        result.bytes = length;
        // A datagram shorter than its header or its total length shows no field for the bytes it lacks.
        result.originalBytes = ClaimedLength(datagram->data, copied, std::max(copied, datagram->originalLength));
        return result;
    }
}

void LiveCaptureSource::Interrupt()
{
    m_interrupted.store(true);
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
}
