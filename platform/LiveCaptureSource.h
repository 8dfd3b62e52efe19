// A capture source reading IPv4 datagrams from an open capture socket in batches, woken by an eventfd on Interrupt.
#pragma once

#include <linux/if_packet.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/CaptureSource.h"

class LiveCaptureSource : public CaptureSource {
public:
    // Takes ownership of fd, a socket from OpenCaptureSocket. Valid() is false when the wake-up
    // descriptor could not be made; fd is closed then too.
    explicit LiveCaptureSource(int fd);
    ~LiveCaptureSource() override;
    LiveCaptureSource(const LiveCaptureSource&) = delete;
    LiveCaptureSource& operator=(const LiveCaptureSource&) = delete;

    bool Valid() const { return m_fd >= 0 && m_wakeFd >= 0; }

    ReceiveResult Receive(unsigned char* buffer, std::size_t capacity) override;
    void Interrupt() override;
    bool WouldWait() override;
    // Datagrams the kernel dropped since the socket was opened (PACKET_STATISTICS, summed up).
    std::uint64_t Dropped() const override;

private:
    // Datagrams taken from the socket with one recvmmsg() and handed out one at a time.
    static constexpr std::size_t kBatch = 32;
    static constexpr std::size_t kSlotBytes = 65536;
    // Takes what the socket holds now, up to kBatch datagrams; false when it held nothing.
    bool FillBatch(ReceiveResult& result);

    std::vector<unsigned char> m_slots;  // kBatch slots of kSlotBytes
    std::array<iovec, kBatch> m_vectors{};
    std::array<mmsghdr, kBatch> m_messages{};
    std::array<sockaddr_ll, kBatch> m_from{};
    std::size_t m_count = 0;  // datagrams in the batch
    std::size_t m_next = 0;   // the next one to hand out
    int m_fd = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_interrupted{false};
    mutable std::mutex m_dropMutex;
    mutable std::uint64_t m_dropped = 0;
};
