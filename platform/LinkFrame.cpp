// Link-layer decoding for capture files: where each link type puts the IPv4 datagram of a frame.
#include "platform/LinkFrame.h"

#include <pcap/dlt.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kLinkTypeRaw = 101;   // LINKTYPE_RAW as stored in files
constexpr int kLinkTypeIpv4 = 228;  // LINKTYPE_IPV4
constexpr std::uint16_t kEtherTypeIpv4 = 0x0800;
constexpr std::uint16_t kEtherTypePppoeSession = 0x8864;
constexpr std::uint16_t kEtherTypeMplsUnicast = 0x8847;
constexpr std::uint16_t kEtherTypeMplsMulticast = 0x8848;
constexpr std::uint16_t kPppIpv4 = 0x0021;
constexpr std::uint16_t kPppMplsUnicast = 0x0281;
constexpr std::size_t kMinimumHeader = 20;

std::uint16_t Big16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint16_t Little16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

std::uint32_t Little32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(Little16(p + 2)) << 16 | Little16(p);
}

// Where a link layer says an IPv4 datagram begins, or that the frame holds none.
struct Claim {
    bool ipv4 = false;
    std::size_t offset = 0;
    std::size_t end = 0;  // end of the datagram's bytes within the frame (0: the frame's end)
};

constexpr Claim kNone{};

Claim Ipv4At(std::size_t offset, std::size_t end = 0)
{
    return Claim{true, offset, end};
}

Claim AtEtherType(std::uint16_t type, const unsigned char* frame, std::size_t length, std::size_t payload);

// Skips VLAN tags (802.1Q, 802.1ad, the old QinQ 0x9100) from the EtherType at typeOffset on.
Claim AfterEtherType(const unsigned char* frame, std::size_t length, std::size_t typeOffset)
{
    while (typeOffset + 2 <= length) {
        const std::uint16_t type = Big16(frame + typeOffset);
        if (type != 0x8100 && type != 0x88a8 && type != 0x9100)
            return AtEtherType(type, frame, length, typeOffset + 2);
        typeOffset += 4;
    }
    return kNone;
}

// An MPLS label stack: four bytes per label up to the one marked bottom of stack. What follows
// carries no type of its own; its first nibble says IPv4 (anything else is another protocol).
Claim Mpls(const unsigned char* frame, std::size_t length, std::size_t at)
{
    for (; at + 4 <= length; at += 4) {
        if ((frame[at + 2] & 0x01) != 0) {
            const std::size_t payload = at + 4;
            return payload < length && (frame[payload] >> 4) == 4 ? Ipv4At(payload) : kNone;
        }
    }
    return kNone;
}

// A PPP protocol number at the given offset: IPv4, or MPLS.
Claim AtPppProtocol(std::uint16_t protocol, const unsigned char* frame, std::size_t length, std::size_t payload)
{
    if (protocol == kPppIpv4)
        return Ipv4At(payload);
    if (protocol == kPppMplsUnicast)
        return Mpls(frame, length, payload);
    return kNone;
}

// A PPPoE session frame: version and type, code, session id and length, then the PPP protocol.
Claim PppoeSession(const unsigned char* frame, std::size_t length, std::size_t at)
{
    if (at + 8 > length || frame[at + 1] != 0)
        return kNone;  // a code other than 0 is discovery, not session data
    return AtPppProtocol(Big16(frame + at + 6), frame, length, at + 8);
}

// What an EtherType says of the bytes from payload on.
Claim AtEtherType(std::uint16_t type, const unsigned char* frame, std::size_t length, std::size_t payload)
{
    switch (type) {
    case kEtherTypeIpv4:
        return Ipv4At(payload);
    case kEtherTypePppoeSession:
        return PppoeSession(frame, length, payload);
    case kEtherTypeMplsUnicast:
    case kEtherTypeMplsMulticast:
        return Mpls(frame, length, payload);
    default:
        return kNone;
    }
}

// An 802.2 LLC/SNAP header (AA AA 03, an OUI of 00 00 00 or the bridge-tunnel 00 00 F8, then an
// EtherType) at offset.
Claim Snap(const unsigned char* frame, std::size_t length, std::size_t at)
{
    if (at + 8 > length)
        return kNone;
    const unsigned char* llc = frame + at;
    const bool snap = llc[0] == 0xAA && llc[1] == 0xAA && llc[2] == 0x03 && llc[3] == 0x00 && llc[4] == 0x00 &&
                      (llc[5] == 0x00 || llc[5] == 0xF8);
    return snap ? AtEtherType(Big16(llc + 6), frame, length, at + 8) : kNone;
}

// A PPP frame, with or without the HDLC-like address and control bytes (FF 03), and with a one-
// or two-byte protocol field.
Claim Ppp(const unsigned char* frame, std::size_t length)
{
    std::size_t at = length >= 2 && frame[0] == 0xFF && frame[1] == 0x03 ? 2 : 0;
    if (at >= length)
        return kNone;
    std::uint16_t protocol = frame[at];
    if ((protocol & 1) != 0) {
        at += 1;  // the compressed field: one byte, odd
    } else {
        if (at + 2 > length)
            return kNone;
        protocol = Big16(frame + at);
        at += 2;
    }
    return AtPppProtocol(protocol, frame, length, at);
}

// Cisco HDLC: address, control, then an EtherType.
Claim CiscoHdlc(const unsigned char* frame, std::size_t length)
{
    if (length < 4)
        return kNone;
    return AtEtherType(Big16(frame + 2), frame, length, 4);
}

// An 802.11 data frame carrying an LLC/SNAP header. dataPad: the payload is aligned to four bytes
// after the MAC header (a radiotap flag).
Claim Ieee80211(const unsigned char* frame, std::size_t length, bool dataPad)
{
    if (length < 24)
        return kNone;
    const unsigned control = frame[0];
    const unsigned flags = frame[1];
    const unsigned subtype = control >> 4;
    const bool data = (control & 0x03) == 0 && ((control >> 2) & 0x03) == 2;
    // Subtypes with bit 2 set carry no data; protected frames carry it encrypted.
    if (!data || (subtype & 0x04) != 0 || (flags & 0x40) != 0)
        return kNone;
    std::size_t header = 24;
    if ((flags & 0x03) == 0x03)
        header += 6;  // the fourth address, between access points
    if ((subtype & 0x08) != 0) {
        header += 2;  // QoS control
        if ((flags & 0x80) != 0)
            header += 4;  // HT control
    }
    if (dataPad)
        header = (header + 3) & ~std::size_t{3};
    return Snap(frame, length, header);
}

// A radiotap header (little-endian), then an 802.11 frame. Its Flags field tells whether the
// 802.11 header is padded.
Claim Radiotap(const unsigned char* frame, std::size_t length)
{
    if (length < 8 || frame[0] != 0)
        return kNone;
    const std::size_t headerLength = Little16(frame + 2);
    if (headerLength < 8 || headerLength > length)
        return kNone;
    const std::uint32_t present = Little32(frame + 4);
    std::size_t fields = 8;
    // Further presence words follow while bit 31 is set.
    for (std::uint32_t word = present; (word & 0x80000000U) != 0; fields += 4) {
        if (fields + 4 > headerLength)
            return kNone;
        word = Little32(frame + fields);
    }
    bool dataPad = false;
    if ((present & 0x02) != 0) {
        std::size_t at = fields;
        if ((present & 0x01) != 0)
            at = ((at + 7) & ~std::size_t{7}) + 8;  // the 8-byte, 8-aligned TSFT field comes first
        if (at >= headerLength)
            return kNone;
        dataPad = (frame[at] & 0x20) != 0;
    }
    Claim claim = Ieee80211(frame + headerLength, length - headerLength, dataPad);
    if (claim.ipv4)
        claim.offset += headerLength;
    return claim;
}

Claim Locate(int linkType, const unsigned char* frame, std::size_t length);

// A PPI header (little-endian) names the link type of the frame after it.
Claim Ppi(const unsigned char* frame, std::size_t length)
{
    if (length < 8 || frame[0] != 0)
        return kNone;
    const std::size_t headerLength = Little16(frame + 2);
    const auto inner = static_cast<int>(Little32(frame + 4));
    if (headerLength < 8 || headerLength > length || inner == DLT_PPI)
        return kNone;
    Claim claim = Locate(inner, frame + headerLength, length - headerLength);
    if (claim.ipv4) {
        claim.offset += headerLength;
        if (claim.end != 0)
            claim.end += headerLength;
    }
    return claim;
}

// Solaris IPNET: a 24-byte header whose second byte is the address family (2 for IPv4).
Claim Ipnet(const unsigned char* frame, std::size_t length)
{
    if (length < 24 || frame[1] != 2)
        return kNone;
    return Ipv4At(24);
}

// Linux NFLOG: family, version and resource id, then attributes (length and type in the byte order
// of the reading host, as libpcap hands them over); the payload attribute (type 9) holds the
// network-layer packet. Whatever the family (2 for IPv4, 7 for bridge logs of ebtables, which carry
// IPv4 too), the payload is taken as a datagram: one whose version is not 4 is told apart as such.
Claim Nflog(const unsigned char* frame, std::size_t length)
{
    constexpr std::uint16_t kPayload = 9;
    if (length < 4 || frame[1] != 0)
        return kNone;
    std::size_t at = 4;
    while (at + 4 <= length) {
        std::uint16_t attributeLength = 0;
        std::uint16_t type = 0;
        std::memcpy(&attributeLength, frame + at, 2);
        std::memcpy(&type, frame + at + 2, 2);
        if (attributeLength < 4)
            return kNone;
        if ((type & 0x3FFF) == kPayload)
            return Ipv4At(at + 4, at + attributeLength);
        at += (attributeLength + 3U) & ~3U;
    }
    return kNone;
}

// FDDI: frame control and two 6-byte addresses, then 802.2 LLC/SNAP.
Claim Fddi(const unsigned char* frame, std::size_t length)
{
    return Snap(frame, length, 13);
}

// Frame Relay: a Q.922 address of two to four bytes (the last with its EA bit set), then either
// the UI control byte, an optional pad byte and an NLPID (0xCC: IPv4; 0x80: a SNAP header
// without the LLC part follows), or, in Cisco's framing, an EtherType.
Claim FrameRelay(const unsigned char* frame, std::size_t length)
{
    std::size_t last = 0;  // the address byte with the EA bit set
    while (last < length && (frame[last] & 0x01) == 0)
        ++last;
    if (last == 0 || last > 3 || last + 1 >= length)
        return kNone;  // a one-byte address, one longer than four bytes, or nothing after it
    const std::size_t address = last + 1;
    const std::size_t dlci = static_cast<std::size_t>(frame[0] & 0xFC) << 2 | (frame[1] >> 4);
    if (frame[address] != 0x03) {
        if (dlci == 0 || address + 2 > length)
            return kNone;
        return AtEtherType(Big16(frame + address), frame, length, address + 2);
    }
    std::size_t at = address + 1;
    if (at < length && frame[at] == 0x00)
        ++at;  // pad
    if (at >= length)
        return kNone;
    constexpr unsigned char kNlpidIpv4 = 0xCC;
    constexpr unsigned char kNlpidSnap = 0x80;
    if (frame[at] == kNlpidIpv4)
        return Ipv4At(at + 1);
    if (frame[at] == kNlpidSnap && at + 6 <= length && frame[at + 1] == 0 && frame[at + 2] == 0 && frame[at + 3] == 0)
        return AtEtherType(Big16(frame + at + 4), frame, length, at + 6);
    return kNone;
}

// IP over InfiniBand as pcap files hold it: 40 bytes of addresses (a global route header, or 20
// zero bytes and the destination's queue pair number and GID), then the 4-byte IPoIB header, an
// EtherType and two reserved bytes.
Claim IpOverInfiniband(const unsigned char* frame, std::size_t length)
{
    constexpr std::size_t kAddresses = 40;
    if (length < kAddresses + 4)
        return kNone;
    return AtEtherType(Big16(frame + kAddresses), frame, length, kAddresses + 4);
}

Claim Locate(int linkType, const unsigned char* frame, std::size_t length)
{
    switch (linkType) {
    case DLT_RAW:
    case kLinkTypeRaw:
    case kLinkTypeIpv4:
        // Raw IP also carries IPv6, which is another protocol rather than a damaged IPv4 datagram.
        if (linkType != kLinkTypeIpv4 && length > 0 && (frame[0] >> 4) == 6)
            return kNone;
        return Ipv4At(0);
    case DLT_EN10MB:
        return AfterEtherType(frame, length, 12);
    case DLT_LINUX_SLL:
        return AfterEtherType(frame, length, 14);
    case DLT_LINUX_SLL2:
        // The protocol field comes first in the 20-byte header.
        if (length < 20)
            return kNone;
        return AtEtherType(Big16(frame), frame, length, 20);
    case DLT_NULL:
    case DLT_LOOP: {
        if (length < 4)
            return kNone;
        const std::uint32_t little = Little32(frame);
        const std::uint32_t big = static_cast<std::uint32_t>(Big16(frame)) << 16 | Big16(frame + 2);
        if (little != 2 && big != 2)
            return kNone;
        return Ipv4At(4);
    }
    case DLT_PPP:
        return Ppp(frame, length);
    case DLT_PPP_SERIAL:
        // HDLC-like framing starts with FF; Cisco framing with the address 0F or 8F.
        return length > 0 && frame[0] != 0xFF ? CiscoHdlc(frame, length) : Ppp(frame, length);
    case DLT_C_HDLC:
        return CiscoHdlc(frame, length);
    case DLT_IEEE802_11:
        return Ieee80211(frame, length, false);
    case DLT_IEEE802_11_RADIO:
        return Radiotap(frame, length);
    case DLT_PPI:
        return Ppi(frame, length);
    case DLT_IPNET:
        return Ipnet(frame, length);
    case DLT_NFLOG:
        return Nflog(frame, length);
    case DLT_FDDI:
        return Fddi(frame, length);
    case DLT_FRELAY:
        return FrameRelay(frame, length);
    case DLT_IPOIB:
        return IpOverInfiniband(frame, length);
    default:
        return kNone;
    }
}

}  // namespace

bool IsLinkTypeRead(int linkType)
{
    switch (linkType) {
    case DLT_RAW:
    case kLinkTypeRaw:
    case kLinkTypeIpv4:
    case DLT_EN10MB:
    case DLT_LINUX_SLL:
    case DLT_LINUX_SLL2:
    case DLT_NULL:
    case DLT_LOOP:
    case DLT_PPP:
    case DLT_PPP_SERIAL:
    case DLT_C_HDLC:
    case DLT_IEEE802_11:
    case DLT_IEEE802_11_RADIO:
    case DLT_PPI:
    case DLT_IPNET:
    case DLT_NFLOG:
    case DLT_FDDI:
    case DLT_FRELAY:
    case DLT_IPOIB:
        return true;
    default:
        return false;
    }
}

FrameContent ReadFrame(int linkType, const unsigned char* frame, std::size_t captured, std::size_t original)
{
    FrameContent content;
    if (frame == nullptr)
        return content;
    const Claim claim = Locate(linkType, frame, captured);
    if (!claim.ipv4 || claim.offset > captured)
        return content;
    const unsigned char* datagram = frame + claim.offset;
    // The datagram ends where the frame ends, or where its attribute ends (NFLOG).
    const std::size_t frameEnd = std::max(original, captured);
    const std::size_t end = claim.end != 0 ? claim.end : frameEnd;
    const std::size_t capturedEnd = std::min(captured, end);
    const std::size_t available = capturedEnd > claim.offset ? capturedEnd - claim.offset : 0;
    const std::size_t whole = end > claim.offset ? end - claim.offset : 0;
    if (available == 0 || (datagram[0] >> 4) != 4) {
        content.kind = FrameContent::Kind::NotIpv4;
        return content;
    }
    content.kind = FrameContent::Kind::Ipv4;
    content.span.offset = claim.offset;
    content.span.length = WithoutPadding(datagram, available);
    content.span.originalLength = std::max(ClaimedLength(datagram, available, whole), content.span.length);
    return content;
}

std::optional<DatagramSpan> Ipv4DatagramOf(int linkType, const unsigned char* frame, std::size_t length)
{
    const FrameContent content = ReadFrame(linkType, frame, length, length);
    if (content.kind != FrameContent::Kind::Ipv4)
        return std::nullopt;
    return content.span;
}

std::size_t ClaimedLength(const unsigned char* datagram, std::size_t available, std::size_t whole)
{
    if (available >= 4) {
        const std::size_t total = Big16(datagram + 2);
        if (total >= kMinimumHeader)
            return total;
    }
    return std::max({whole, available, kMinimumHeader});
}

std::size_t WithoutPadding(const unsigned char* datagram, std::size_t length)
{
    if (length < kMinimumHeader)
        return length;
    const std::size_t total = Big16(datagram + 2);
    return total >= kMinimumHeader && total < length ? total : length;
}
