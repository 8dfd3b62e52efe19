// Link-layer decoding for capture files: raw IPv4, Ethernet/VLAN, Linux cooked v1/v2, null/loopback.
#include "LinkFrame.h"

#include <pcap/dlt.h>

#include <cstdint>

namespace {

constexpr int kLinkTypeRaw = 101;   // LINKTYPE_RAW as stored in files
constexpr int kLinkTypeIpv4 = 228;  // LINKTYPE_IPV4
constexpr std::uint16_t kEtherTypeIpv4 = 0x0800;
constexpr std::size_t kMinimumHeader = 20;

std::uint16_t Big16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Skips VLAN tags (802.1Q, 802.1ad, the old QinQ 0x9100) from the EtherType at typeOffset on.
std::optional<DatagramSpan> AfterEtherType(const unsigned char* frame, std::size_t length, std::size_t typeOffset)
{
    while (typeOffset + 2 <= length) {
        const std::uint16_t type = Big16(frame + typeOffset);
        if (type == kEtherTypeIpv4)
            return DatagramSpan{typeOffset + 2, length - typeOffset - 2};
        if (type != 0x8100 && type != 0x88a8 && type != 0x9100)
            return std::nullopt;
        typeOffset += 4;
    }
    return std::nullopt;
}

std::optional<DatagramSpan> Locate(int linkType, const unsigned char* frame, std::size_t length)
{
    switch (linkType) {
    case DLT_RAW:
    case kLinkTypeRaw:
    case kLinkTypeIpv4:
        if (length == 0 || (frame[0] >> 4) != 4)
            return std::nullopt;
        return DatagramSpan{0, length};
    case DLT_EN10MB:
        return AfterEtherType(frame, length, 12);
    case DLT_LINUX_SLL:
        return AfterEtherType(frame, length, 14);
    case DLT_LINUX_SLL2:
        // The protocol field comes first in the 20-byte header.
        if (length < 20)
            return std::nullopt;
        if (Big16(frame) == kEtherTypeIpv4)
            return DatagramSpan{20, length - 20};
        return std::nullopt;
    case DLT_NULL:
    case DLT_LOOP: {
        if (length < 4)
            return std::nullopt;
        const std::uint32_t little = frame[0] | frame[1] << 8 | frame[2] << 16 | static_cast<std::uint32_t>(frame[3]) << 24;
        const std::uint32_t big = static_cast<std::uint32_t>(frame[0]) << 24 | frame[1] << 16 | frame[2] << 8 | frame[3];
        if (little != 2 && big != 2)
            return std::nullopt;
        return DatagramSpan{4, length - 4};
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

std::optional<DatagramSpan> Ipv4DatagramOf(int linkType, const unsigned char* frame, std::size_t length)
{
    if (frame == nullptr)
        return std::nullopt;
    std::optional<DatagramSpan> span = Locate(linkType, frame, length);
    if (span)
        span->length = WithoutPadding(frame + span->offset, span->length);
    return span;
}

std::size_t WithoutPadding(const unsigned char* datagram, std::size_t length)
{
    if (length < kMinimumHeader)
        return length;
    const std::size_t total = Big16(datagram + 2);
    return total >= kMinimumHeader && total < length ? total : length;
}
