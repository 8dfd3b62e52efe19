// Fixture datagrams and frames built byte by byte.
#include "tests/support/Datagrams.h"

#include <arpa/inet.h>

#include <stdexcept>

namespace {

// Builds fixtures by appending header fields to a string in wire order and then the payload, so a
// field's offset follows from the order of the calls. Builders nest: a MakeIpv4 datagram is the
// payload of a link-layer frame, and a Make80211 frame can go on into MakeRadiotap or MakePpi.
// Most fields are big-endian, while radiotap and PPI headers use the little-endian helpers and
// NFLOG attribute headers the host's order.
void PutBig16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xff));
}

void PutAddress(std::string& out, const std::string& dotted)
{
    in_addr address{};
    if (::inet_pton(AF_INET, dotted.c_str(), &address) != 1)
        throw std::invalid_argument("not an address: " + dotted);
    // inet_pton leaves the address in network order, so its bytes are copied without swapping.
    out.append(reinterpret_cast<const char*>(&address.s_addr), 4);
}

}  // namespace

std::string MakeIpv4(std::uint8_t protocol, const std::string& source, const std::string& destination,
                     std::size_t totalLength)
{
    if (totalLength < 20 || totalLength > 65535)
        throw std::invalid_argument("an IPv4 datagram has 20 to 65,535 bytes");
    std::string out;
    out.push_back('\x45');
    out.push_back('\0');
    PutBig16(out, static_cast<std::uint16_t>(totalLength));
    PutBig16(out, 0x1234);  // identification
    PutBig16(out, 0);
    out.push_back('\x40');  // TTL
    out.push_back(static_cast<char>(protocol));
    PutBig16(out, 0);  // checksum, not checked by anything here
    PutAddress(out, source);
    PutAddress(out, destination);
    // i counts payload bytes, not offsets in the datagram: a totalLength of 20 gives no payload,
    // and 300 gives 280 bytes that start again at 0 after 255.
    for (std::size_t i = 0; out.size() < totalLength; ++i)
        out.push_back(static_cast<char>(i & 0xff));
    return out;
}

std::string MakeEthernet(const std::string& payload, std::uint16_t etherType, std::initializer_list<std::uint16_t> vlanTypes)
{
    // The explicit length keeps the zero bytes; without it the string would end at the first one.
    std::string out("\x02\x00\x00\x00\x00\x01\x02\x00\x00\x00\x00\x02", 12);
    // Each tag type stands where the EtherType would be, outermost first, and the real EtherType
    // follows the last tag.
    for (std::uint16_t type : vlanTypes) {
        PutBig16(out, type);
        PutBig16(out, 7);
    }
    PutBig16(out, etherType);
    return out + payload;
}

std::string MakeSll(const std::string& payload, std::uint16_t protocol)
{
    std::string out;
    PutBig16(out, 0);  // packet type: to us
    PutBig16(out, 1);  // ARPHRD_ETHER
    // Address length: six of the next eight bytes count, the last two are padding.
    PutBig16(out, 6);
    out.append("\x02\x00\x00\x00\x00\x02\x00\x00", 8);
    PutBig16(out, protocol);
    return out + payload;
}

std::string MakeSll2(const std::string& payload, std::uint16_t protocol)
{
    std::string out;
    PutBig16(out, protocol);
    PutBig16(out, 0);                       // reserved
    out.append("\x00\x00\x00\x03", 4);      // interface index
    PutBig16(out, 1);                       // ARPHRD_ETHER
    out.push_back('\0');                    // packet type
    out.push_back('\x06');                  // address length
    out.append("\x02\x00\x00\x00\x00\x02\x00\x00", 8);
    return out + payload;
}

std::string MakeNull(const std::string& payload, std::uint32_t family, bool bigEndian)
{
    std::string out;
    for (int i = 0; i < 4; ++i) {
        // Family 2 gives 02 00 00 00 with shifts 0, 8, 16, 24, and 00 00 00 02 with shifts 24, 16,
        // 8, 0.
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out.push_back(static_cast<char>((family >> shift) & 0xff));
    }
    return out + payload;
}

namespace {

void PutLittle16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}

void PutLittle32(std::string& out, std::uint32_t value)
{
    PutLittle16(out, static_cast<std::uint16_t>(value & 0xffff));
    PutLittle16(out, static_cast<std::uint16_t>(value >> 16));
}

// Copies the value as it lies in memory, so the bytes depend on the machine running the tests.
void PutHost16(std::string& out, std::uint16_t value)
{
    out.append(reinterpret_cast<const char*>(&value), 2);
}

}  // namespace

std::string MakePpp(const std::string& payload, std::uint16_t protocol, bool framed, bool compressed)
{
    std::string out;
    if (framed)
        out.append("\xff\x03", 2);
    // Only the low byte is kept, so this suits protocols whose high byte is zero, such as 0x0021.
    if (compressed)
        out.push_back(static_cast<char>(protocol & 0xff));
    else
        PutBig16(out, protocol);
    return out + payload;
}

std::string MakeCiscoHdlc(const std::string& payload, std::uint16_t etherType, std::uint8_t address)
{
    std::string out;
    out.push_back(static_cast<char>(address));
    out.push_back('\0');
    PutBig16(out, etherType);
    return out + payload;
}

std::string Make80211(const std::string& payload, std::uint16_t etherType, std::uint8_t control, std::uint8_t flags)
{
    std::string out;
    out.push_back(static_cast<char>(control));
    out.push_back(static_cast<char>(flags));
    PutBig16(out, 0x2c00);  // duration
    // The three addresses differ only in their last byte: 1, 2 and 3.
    for (int address = 0; address < 3; ++address)
        out.append(std::string("\x02\x00\x00\x00\x00", 5) + static_cast<char>(address + 1));
    PutBig16(out, 0x1000);  // sequence control
    // With both direction bits set, the header has a fourth address and grows from 24 to 30 bytes.
    if ((flags & 0x03) == 0x03)
        out.append("\x02\x00\x00\x00\x00\x04", 6);
    // The subtype is the upper half of control, and its top bit marks QoS: 0x88 has it, 0x08 does
    // not. QoS adds two bytes, so a 24-byte header becomes 26, the macHeader to give MakeRadiotap.
    const bool qos = ((control >> 4) & 0x08) != 0;
    if (qos) {
        PutBig16(out, 0);
        if ((flags & 0x80) != 0)
            out.append(4, '\0');  // HT control
    }
    out.append("\xaa\xaa\x03\x00\x00\x00", 6);
    PutBig16(out, etherType);
    return out + payload;
}

std::string MakeRadiotap(const std::string& frame, bool tsft, std::optional<std::uint8_t> flags, std::size_t macHeader)
{
    std::string fields;
    std::uint32_t present = 0;
    if (tsft) {
        present |= 0x01;
        fields.append(8, '\x11');  // at offset 8: already 8-aligned
    }
    // Fields must follow in the order of their present bits, so Flags comes after TSFT.
    if (flags) {
        present |= 0x02;
        fields.push_back(static_cast<char>(*flags));
    }
    std::string out;
    out.push_back('\0');  // version
    out.push_back('\0');
    // The length covers the fixed 8 bytes and the fields: 17 with both TSFT and Flags.
    PutLittle16(out, static_cast<std::uint16_t>(8 + fields.size()));
    PutLittle32(out, present);
    out += fields;
    // The data pad flag aligns the payload after the MAC header to four bytes.
    if (flags && (*flags & 0x20) != 0) {
        // A 26-byte MAC header is padded to 28 with two zero bytes, while 24 needs none. macHeader
        // must not exceed the frame's size, or substr throws.
        const std::size_t padded = (macHeader + 3) & ~std::size_t{3};
        return out + frame.substr(0, macHeader) + std::string(padded - macHeader, '\0') + frame.substr(macHeader);
    }
    return out + frame;
}

std::string MakePpi(const std::string& frame, std::uint32_t linkType)
{
    std::string out;
    out.push_back('\0');  // version
    out.push_back('\0');  // flags
    // The header's whole length: no per-packet fields follow it.
    PutLittle16(out, 8);
    PutLittle32(out, linkType);
    return out + frame;
}

std::string MakeIpnet(const std::string& payload, std::uint8_t family)
{
    std::string out;
    out.push_back('\x02');  // version
    out.push_back(static_cast<char>(family));
    PutBig16(out, 0);  // htype
    PutBig16(out, 0);
    // Counts the payload only, not this header.
    PutBig16(out, static_cast<std::uint16_t>(payload.size()));
    out.append(16, '\0');  // interface indexes and zones
    return out + payload;
}

std::string MakeNflog(const std::string& payload, std::uint8_t family)
{
    std::string out;
    out.push_back(static_cast<char>(family));
    out.push_back('\0');  // version
    PutBig16(out, 0);     // resource id
    // An attribute's length includes its own 4-byte header, so 8 means four bytes of data.
    PutHost16(out, 8);    // packet header: hardware protocol, hook, padding
    PutHost16(out, 1);
    out.append("\x08\x00\x01\x00", 4);
    PutHost16(out, static_cast<std::uint16_t>(payload.size() + 4));
    PutHost16(out, 9);
    out += payload;
    // Attributes are padded to four bytes, but the length above leaves the padding out: a 21-byte
    // payload has length 25 and the frame grows from 37 to 40 bytes.
    while (out.size() % 4 != 0)
        out.push_back('\0');
    return out;
}
