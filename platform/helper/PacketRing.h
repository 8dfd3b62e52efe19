// The capture socket's TPACKET_V3 receive ring, mapped into the capture helper and walked block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct RingFrame {
    const unsigned char* data;  // from the IPv4 header on
    std::uint32_t length;       // bytes captured
    std::uint32_t originalLength;
    std::uint32_t seconds;
    std::uint32_t nanoseconds;
    std::uint8_t packetType;      // PACKET_HOST, PACKET_OUTGOING, ...
    std::uint16_t hardwareType;   // ARPHRD_*
};

class PacketRing {
public:
    // Maps the ring of fd, a socket from OpenCaptureSocket; Valid() is false when that failed.
    explicit PacketRing(int fd);
    ~PacketRing();
    PacketRing(const PacketRing&) = delete;
    PacketRing& operator=(const PacketRing&) = delete;

    bool Valid() const { return m_map != nullptr; }
    // Hands every frame of each block the kernel has passed to user space to visit, in order, and
    // gives each block back after it; returns the number of blocks walked.
    std::size_t Drain(const std::function<void(const RingFrame&)>& visit);
    // Datagrams the kernel dropped since the last call (PACKET_STATISTICS resets when read).
    std::uint64_t TakeDrops();

private:
    int m_fd;
    unsigned char* m_map = nullptr;
    std::size_t m_mapBytes = 0;
    unsigned m_block = 0;  // the next block to look at
};
