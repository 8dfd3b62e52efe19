// Receives datagrams from a capture socket with poll() on the socket and an eventfd that Interrupt signals.
#include "LiveCaptureSource.h"

#include <linux/if_arp.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "LinkFrame.h"

LiveCaptureSource::LiveCaptureSource(int fd) : m_fd(fd)
{
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0 && m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

LiveCaptureSource::~LiveCaptureSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool LiveCaptureSource::WouldWait()
{
    if (!Valid() || m_interrupted.load())
        return false;
    pollfd watched[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    return ::poll(watched, 2, 0) == 0;
}

ReceiveResult LiveCaptureSource::Receive(unsigned char* buffer, std::size_t capacity)
{
    ReceiveResult result;
    if (!Valid()) {
        result.message = "the capture socket is not open";
        return result;
    }
    // Under load a datagram is nearly always waiting: it is taken at once, and poll() only runs
    // when the socket is empty, to wait for the next one or for Interrupt.
    bool mayBeReady = true;
    for (;;) {
        if (m_interrupted.load()) {
            result.status = ReceiveResult::Status::Interrupted;
            return result;
        }
        if (!mayBeReady) {
            pollfd watched[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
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
        sockaddr_ll from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received = ::recvfrom(m_fd, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0) {
            mayBeReady = false;
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            result.message = "receiving failed: " + std::system_category().message(errno);
            return result;
        }
        // The loopback interface hands every datagram to taps twice, once on its way out.
        if (from.sll_pkttype == PACKET_OUTGOING && from.sll_hatype == ARPHRD_LOOPBACK)
            continue;
        ::clock_gettime(CLOCK_REALTIME, &result.when);
        const std::size_t copied = std::min(static_cast<std::size_t>(received), capacity);
        const std::size_t length = WithoutPadding(buffer, copied);
        // Padding left behind would otherwise show through as bytes of the next, shorter datagram.
        std::memset(buffer + length, 0, copied - length);
        result.status = ReceiveResult::Status::Datagram;
        result.bytes = length;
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

std::uint64_t LiveCaptureSource::Dropped() const
{
    std::lock_guard lock(m_dropMutex);
    if (m_fd >= 0) {
        tpacket_stats stats{};
        socklen_t length = sizeof stats;
        // Reading the statistics resets them, so they are summed up here.
        if (::getsockopt(m_fd, SOL_PACKET, PACKET_STATISTICS, &stats, &length) == 0)
            m_dropped += stats.tp_drops;
    }
    return m_dropped;
}
