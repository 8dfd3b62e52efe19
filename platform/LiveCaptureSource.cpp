// Receives datagrams from a capture socket in batches, with poll() on the socket and an eventfd that Interrupt signals.
#include "platform/LiveCaptureSource.h"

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

#include "platform/LinkFrame.h"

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
    if (!Valid() || m_interrupted.load() || m_next < m_count)
        return false;
    pollfd watched[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    return ::poll(watched, 2, 0) == 0;
}

bool LiveCaptureSource::FillBatch(ReceiveResult& result)
{
    if (m_slots.empty())
        m_slots.resize(kBatch * kSlotBytes);  // pages are touched only as far as datagrams reach
    for (std::size_t i = 0; i < kBatch; ++i) {
        m_vectors[i] = {m_slots.data() + i * kSlotBytes, kSlotBytes};
        m_messages[i] = {};
        m_messages[i].msg_hdr.msg_iov = &m_vectors[i];
        m_messages[i].msg_hdr.msg_iovlen = 1;
        m_messages[i].msg_hdr.msg_name = &m_from[i];
        m_messages[i].msg_hdr.msg_namelen = sizeof m_from[i];
    }
    m_count = 0;
    m_next = 0;
    const int received = ::recvmmsg(m_fd, m_messages.data(), kBatch, MSG_DONTWAIT | MSG_TRUNC, nullptr);
    if (received < 0) {
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            result.message = "receiving failed: " + std::system_category().message(errno);
        return false;
    }
    m_count = static_cast<std::size_t>(received);
    return m_count > 0;
}

ReceiveResult LiveCaptureSource::Receive(unsigned char* buffer, std::size_t capacity)
{
    ReceiveResult result;
    if (!Valid()) {
        result.message = "the capture socket is not open";
        return result;
    }
    // Under load datagrams are nearly always waiting: one recvmmsg() takes up to kBatch of them,
    // and poll() only runs when the socket is empty, to wait for the next one or for Interrupt.
    bool mayBeReady = true;
    bool fresh = false;
    for (;;) {
        if (m_interrupted.load()) {
            result.status = ReceiveResult::Status::Interrupted;
            return result;
        }
        if (m_next >= m_count) {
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
            if (!FillBatch(result)) {
                if (!result.message.empty())
                    return result;
                mayBeReady = false;
                continue;
            }
            // Only the first of a batch came with a read from the kernel; the rest were read with it.
            fresh = true;
        }
        const std::size_t index = m_next++;
        // The loopback interface hands every datagram to taps twice, once on its way out.
        if (m_from[index].sll_pkttype == PACKET_OUTGOING && m_from[index].sll_hatype == ARPHRD_LOOPBACK)
            continue;
        result.fresh = fresh;
        ::clock_gettime(CLOCK_REALTIME, &result.when);
        const std::size_t copied = std::min({static_cast<std::size_t>(m_messages[index].msg_len), kSlotBytes, capacity});
        const unsigned char* datagram = m_slots.data() + index * kSlotBytes;
        const std::size_t length = WithoutPadding(datagram, copied);
        // Only the datagram's bytes are copied: the buffer beyond them stays as the caller keeps it.
        std::memcpy(buffer, datagram, length);
        result.status = ReceiveResult::Status::Datagram;
        result.bytes = length;
        // A datagram shorter than its header or its total length shows no field for the bytes it lacks.
        result.originalBytes = ClaimedLength(datagram, copied, copied);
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
