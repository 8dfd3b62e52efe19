// A capture source reading IPv4 datagrams from an open capture socket, woken by an eventfd on Interrupt.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "CaptureSource.h"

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
    int m_fd = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_interrupted{false};
    mutable std::mutex m_dropMutex;
    mutable std::uint64_t m_dropped = 0;
};
