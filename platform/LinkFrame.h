// Finds the IPv4 datagram inside a captured link-layer frame and strips link-layer padding from it.
#pragma once

#include <cstddef>
#include <optional>

struct DatagramSpan {
    std::size_t offset = 0;  // first byte of the IPv4 header within the frame
    std::size_t length = 0;  // captured bytes from there, padding removed
    // The datagram's whole length (equal to length when all of it is at hand), as ClaimedLength
    // gives it: more than length when the capture cut the record short, and also when the
    // datagram itself is shorter than its header or its total length says.
    std::size_t originalLength = 0;
};

struct FrameContent {
    enum class Kind {
        Ipv4,     // span is the IPv4 datagram
        NotIpv4,  // the link layer marks an IPv4 datagram, but its version is not 4 (or it is empty)
        Other     // another protocol, or a frame too short or malformed to say
    };
    Kind kind = Kind::Other;
    DatagramSpan span;  // for Ipv4 only
};

// Whether frames of the pcap link type (as pcap_datalink reports it) are read: raw IPv4 (DLT_RAW,
// 101, 228), Ethernet with any stack of VLAN tags, Linux cooked v1 and v2, null and loopback
// (AF_INET in either byte order), PPP (9, and 50 with HDLC framing or Cisco framing), Cisco HDLC
// (104), 802.11 data frames with LLC/SNAP (105), also behind radiotap (127) and PPI (192)
// headers, IPNET (226), NFLOG (239, any address family), FDDI (10), Frame Relay (107) and IP over
// InfiniBand (242). Where an EtherType or a PPP protocol number leads on, PPPoE session frames
// (0x8864) and MPLS label stacks (0x8847, 0x8848, PPP 0x0281) are read through to the IPv4
// datagram.
bool IsLinkTypeRead(int linkType);

// What a frame of the link type carries. captured is the number of bytes of the frame at hand,
// original the frame's length before the capture cut it (at most captured counts as no cut).
FrameContent ReadFrame(int linkType, const unsigned char* frame, std::size_t captured, std::size_t original);

// The IPv4 datagram a whole frame of the link type carries; nothing for frames of other
// protocols, datagrams whose version is not 4 and link types that are not read.
std::optional<DatagramSpan> Ipv4DatagramOf(int linkType, const unsigned char* frame, std::size_t length);

// The whole length of a datagram of which available bytes are at hand and whole bytes were on
// the wire: its total length field when that was captured and is a sound header length (at least
// 20), whether the capture or the sender cut it short; else what was on the wire, and at least
// the 20 bytes of a header.
std::size_t ClaimedLength(const unsigned char* datagram, std::size_t available, std::size_t whole);

// The datagram's length without trailing link-layer padding: its total length field when that is
// a sound header length (at least 20) shorter than what arrived, else what arrived.
std::size_t WithoutPadding(const unsigned char* datagram, std::size_t length);
