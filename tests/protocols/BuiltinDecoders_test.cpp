// Built-in decoders: texts and port texts by protocol number, after the IPv4 header's length, fragments, zero past the end.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "protocols/BuiltinDecoders.h"
#include "packet/CPacket.h"
#include "tests/support/TestDatagram.h"

namespace {

// Bytes written at a position of the datagram.
struct Bytes {
    // Counted from the first byte of the IPv4 header: 0 is the version and length, 6 the fragment
    // field, and 20 the first byte after a header without options.
    std::size_t at;
    std::vector<unsigned> values;
};

struct DecoderCase {
    const char* name;
    int protocol;
    std::uint32_t length;
    std::vector<Bytes> bytes;  // over a 20-byte header without options (0x45)
    // Expected as both the summary and the detail, because the built-in decoders give the two the
    // same text.
    const char* other;
    // Empty when the datagram has no ports. That differs from "0", which is a port whose value is
    // zero.
    const char* sourcePort;
    const char* destinationPort;
};

// Big-endian 0x04D2 and 0x0050: source port 1234, destination port 80.
const std::vector<unsigned> kPorts = {0x04, 0xD2, 0x00, 0x50};
const std::vector<unsigned> kRouterAlert = {0x94, 0x04, 0x00, 0x00};

void ExpectDecoded(const std::vector<DecoderCase>& cases)
{
    for (const DecoderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatagram datagram(c.protocol, c.length);
        // Applied on top of the header that TestDatagram sets up, so an entry at 0 replaces the
        // 0x45 and one at 6 replaces the fragment field.
        for (const Bytes& b : c.bytes)
            for (std::size_t i = 0; i < b.values.size(); ++i)
                datagram.Set(b.at + i, {b.values[i]});
        CPacket packet;
        DecodeBuiltin(packet, datagram.View());
        EXPECT_EQ(packet.GetOtherText(), c.other);
        EXPECT_EQ(packet.Detail(), c.other);
        EXPECT_EQ(packet.SourcePort(), c.sourcePort);
        EXPECT_EQ(packet.DestinationPort(), c.destinationPort);
    }
}

}  // namespace

TEST(BuiltinDecoders, TextsByProtocolNumber)
{
    // Protocols 47 and 0 have no decoder, so their texts stay empty even though bytes follow the
    // header. The ICMP row of 20 bytes ends with its IPv4 header, so type and code read as 0.
    const std::vector<DecoderCase> cases = {
        {"tcp ports", 6, 40, {{20, kPorts}}, "Src. Port (1234)   Dst. Port (80)", "1234", "80"},
        {"udp like tcp", 17, 28, {{20, kPorts}}, "Src. Port (1234)   Dst. Port (80)", "1234", "80"},
        {"udp largest ports", 17, 28, {{20, {0xFF, 0xFF, 0x00, 0x00}}}, "Src. Port (65535)   Dst. Port (0)", "65535", "0"},
        {"icmp echo", 1, 28, {{20, {8, 0}}}, "Type (8)   Code (0)", "", ""},
        {"icmp unsigned bytes", 1, 28, {{20, {255, 254}}}, "Type (255)   Code (254)", "", ""},
        {"igmp report", 2, 28, {{20, {0x16, 0}}}, "Type (22)   Code (0)", "", ""},
        {"icmp header only", 1, 20, {}, "Type (0)   Code (0)", "", ""},
        {"gre has no decoder", 47, 40, {{20, kPorts}}, "", "", ""},
        {"protocol 0", 0, 40, {{20, {1, 2, 3, 4}}}, "", "", ""},
    };
    ExpectDecoded(cases);
}

TEST(BuiltinDecoders, TransportHeaderFollowsTheHeaderLengthAndFragments)
{
    // Header lengths are the low four bits of byte 0 times 4. Below 20 or beyond the datagram they
    // are reported as bad: 0x44 is 16, and 0x47 is 28 on a datagram of 24. Exactly 24 on 24 is
    // accepted and leaves zeros to read. Fragment offsets are the low 13 bits times 8: 0x3FFF
    // keeps 0x1FFF, or 8191, which gives 65528. The flags alone, 0x2000 and 0x4000, leave offset 0
    // and the ports are read.
    const std::vector<DecoderCase> cases = {
        // The option bytes at 20 to 23 are not the transport header.
        {"tcp after options", 6, 44, {{0, {0x46}}, {20, kRouterAlert}, {24, {0x00, 0x35, 0x01, 0xBB}}},
         "Src. Port (53)   Dst. Port (443)", "53", "443"},
        {"igmp report after router alert", 2, 32, {{0, {0x46}}, {20, kRouterAlert}, {24, {0x16, 0x00}}},
         "Type (22)   Code (0)", "", ""},
        {"icmp after a 60-byte header", 1, 68, {{0, {0x4F}}, {20, {0x86, 0x28}}, {60, {8, 0}}},
         "Type (8)   Code (0)", "", ""},
        {"udp header length 16", 17, 28, {{0, {0x44}}, {20, kPorts}}, "Bad header length (16)", "", ""},
        {"icmp header length 0", 1, 28, {{0, {0x40}}, {20, {8, 0}}}, "Bad header length (0)", "", ""},
        {"igmp header length 4", 2, 28, {{0, {0x41}}}, "Bad header length (4)", "", ""},
        {"udp later fragment", 17, 60, {{6, {0x00, 0xB9}}, {20, {0x64, 0x00, 0x00, 0x00}}},
         "Fragment (offset 1480)", "", ""},
        {"tcp last fragment, more-fragments clear", 6, 60, {{6, {0x00, 0x01}}, {20, kPorts}}, "Fragment (offset 8)",
         "", ""},
        {"icmp fragment at the largest offset", 1, 28, {{6, {0x3F, 0xFF}}}, "Fragment (offset 65528)", "", ""},
        {"first fragment has its ports", 17, 60, {{6, {0x20, 0x00}}, {20, kPorts}},
         "Src. Port (1234)   Dst. Port (80)", "1234", "80"},
        {"don't fragment flag alone", 6, 40, {{6, {0x40, 0x00}}, {20, kPorts}}, "Src. Port (1234)   Dst. Port (80)",
         "1234", "80"},
        // A header length past the datagram's end leaves no transport header.
        {"header longer than the datagram", 6, 24, {{0, {0x47}}, {20, kPorts}}, "Bad header length (28)", "", ""},
        {"tcp header length 60 on 20 bytes", 6, 20, {{0, {0x4F}}}, "Bad header length (60)", "", ""},
        {"icmp header length 24 on 20 bytes", 1, 20, {{0, {0x46}}}, "Bad header length (24)", "", ""},
        {"header length equal to the datagram", 1, 24, {{0, {0x46}}}, "Type (0)   Code (0)", "", ""},
    };
    ExpectDecoded(cases);
}

TEST(BuiltinDecoders, EachDecoderReadsItsOwnFields)
{
    TestDatagram datagram(0, 40);  // the protocol byte does not matter to a direct call
    // The same four bytes serve both layouts: as single bytes they are type 1 and code 2, as
    // big-endian pairs they are ports 0x0102 = 258 and 0x0304 = 772.
    datagram.Set(20, {0x01, 0x02, 0x03, 0x04});
    CPacket icmp;
    // Protocol 0 gets no text from DecodeBuiltin, so text here shows that the decoder itself does
    // not look at the protocol byte.
    DecodeIcmp(icmp, datagram.View());
    EXPECT_EQ(icmp.GetOtherText(), "Type (1)   Code (2)");
    EXPECT_EQ(icmp.SourcePort(), "");
    CPacket igmp;
    DecodeIgmp(igmp, datagram.View());
    EXPECT_EQ(igmp.GetOtherText(), "Type (1)   Code (2)");
    for (auto decode : {&DecodeTcp, &DecodeUdp}) {
        CPacket packet;
        decode(packet, datagram.View());
        EXPECT_EQ(packet.GetOtherText(), "Src. Port (258)   Dst. Port (772)");
        EXPECT_EQ(packet.SourcePort(), "258");
        EXPECT_EQ(packet.DestinationPort(), "772");
    }
}

TEST(BuiltinDecoders, BytesPastTheReceivedLengthReadAsZero)
{
    // A buffer that is not zero past the datagram: its stale bytes must not show.
    TestDatagram datagram(6, 22);
    // The datagram ends at byte 22, so only the source port lies inside it. The 0x00 and 0x50 land
    // past the end, and reading them would show port 80 instead of 0.
    datagram.Set(20, {0x04, 0xD2, 0x00, 0x50});
    CPacket packet;
    DecodeBuiltin(packet, datagram.View());
    EXPECT_EQ(packet.GetOtherText(), "Src. Port (1234)   Dst. Port (0)");
    CPacket nothing;
    // An empty datagram has no protocol byte to choose a decoder by, so the result is no text at
    // all rather than a bad header length of 0.
    DecodeBuiltin(nothing, Datagram());
    EXPECT_EQ(nothing.GetOtherText(), "");
}
