// The messages the capture helper sends the program over their SOCK_SEQPACKET socket pair.
#pragma once

#include <cstddef>
#include <cstdint>

// Each message starts with a ChannelHeader. A Ready message says the socket is open, bound and the
// helper holds no capability any more; Refused and Ended carry a one-line reason as their text;
// a Batch carries `count` records, each a ChannelRecord followed by its bytes, padded to 8.
enum class ChannelKind : std::uint32_t { Ready = 1, Refused = 2, Batch = 3, Ended = 4 };

struct ChannelHeader {
    ChannelKind kind;
    std::uint32_t count;    // records of a batch
    std::uint64_t dropped;  // datagrams the kernel dropped since the socket was opened
};

struct ChannelRecord {
    std::uint32_t length;          // bytes that follow
    std::uint32_t originalLength;  // the datagram's length on the wire
    std::int64_t seconds;          // kernel time of receipt (CLOCK_REALTIME)
    std::uint32_t nanoseconds;
    std::uint32_t reserved;
};

inline constexpr std::size_t kChannelAlignment = 8;
// Largest message: a full-size datagram always fits, and a unix socket's default send buffer takes it.
inline constexpr std::size_t kChannelMessageBytes = 160 * 1024;
inline constexpr std::size_t kChannelMaxRecordBytes = 65535;

constexpr std::size_t ChannelPadded(std::size_t bytes)
{
    return (bytes + kChannelAlignment - 1) / kChannelAlignment * kChannelAlignment;
}
