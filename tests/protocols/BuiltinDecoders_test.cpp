// Built-in decoders: texts and port texts by protocol number, fixed positions from byte 20, zero past the end.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "BuiltinDecoders.h"
#include "CPacket.h"
#include "TestDatagram.h"

namespace {

struct DecoderCase {
    const char* name;
    int protocol;
    std::uint32_t length;
    std::vector<unsigned> header0;  // replaces byte 0 onwards when set (IPv4 options)
    std::vector<unsigned> from20;
    const char* other;
    const char* sourcePort;
    const char* destinationPort;
};

}  // namespace

TEST(BuiltinDecoders, TextsByProtocolNumber)
{
    const std::vector<DecoderCase> cases = {
        {"tcp ports", 6, 40, {}, {0x04, 0xD2, 0x00, 0x50}, "Src. Port (1234)   Dst. Port (80)", "1234", "80"},
        {"udp like tcp", 17, 28, {}, {0x04, 0xD2, 0x00, 0x50}, "Src. Port (1234)   Dst. Port (80)", "1234", "80"},
        {"udp largest ports", 17, 28, {}, {0xFF, 0xFF, 0x00, 0x00}, "Src. Port (65535)   Dst. Port (0)", "65535", "0"},
        {"icmp echo", 1, 28, {}, {8, 0}, "Type (8)   Code (0)", "", ""},
        {"icmp unsigned bytes", 1, 28, {}, {255, 254}, "Type (255)   Code (254)", "", ""},
        {"igmp report", 2, 28, {}, {0x16, 0}, "Type (22)   Code (0)", "", ""},
        {"icmp header only", 1, 20, {}, {}, "Type (0)   Code (0)", "", ""},
        {"tcp with options", 6, 44, {0x46}, {0x00, 0x35, 0x01, 0xBB}, "Src. Port (53)   Dst. Port (443)", "53", "443"},
        {"gre has no decoder", 47, 40, {}, {0x04, 0xD2, 0x00, 0x50}, "", "", ""},
        {"protocol 0", 0, 40, {}, {1, 2, 3, 4}, "", "", ""},
    };
    for (const DecoderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatagram datagram(c.protocol, c.length);
        for (std::size_t i = 0; i < c.header0.size(); ++i)
            datagram.Set(i, {c.header0[i]});
        for (std::size_t i = 0; i < c.from20.size(); ++i)
            datagram.Set(20 + i, {c.from20[i]});
        CPacket packet;
        DecodeBuiltin(packet, datagram.Buffer());
        EXPECT_EQ(packet.GetOtherText(), c.other);
        EXPECT_EQ(packet.Detail(), c.other);
        EXPECT_EQ(packet.SourcePort(), c.sourcePort);
        EXPECT_EQ(packet.DestinationPort(), c.destinationPort);
    }
}

TEST(BuiltinDecoders, EachDecoderReadsItsOwnFields)
{
    TestDatagram datagram(0, 40);  // the protocol byte does not matter to a direct call
    datagram.Set(20, {0x01, 0x02, 0x03, 0x04});
    CPacket icmp;
    DecodeIcmp(icmp, datagram.Buffer());
    EXPECT_EQ(icmp.GetOtherText(), "Type (1)   Code (2)");
    EXPECT_EQ(icmp.SourcePort(), "");
    CPacket igmp;
    DecodeIgmp(igmp, datagram.Buffer());
    EXPECT_EQ(igmp.GetOtherText(), "Type (1)   Code (2)");
    for (auto decode : {&DecodeTcp, &DecodeUdp}) {
        CPacket packet;
        decode(packet, datagram.Buffer());
        EXPECT_EQ(packet.GetOtherText(), "Src. Port (258)   Dst. Port (772)");
        EXPECT_EQ(packet.SourcePort(), "258");
        EXPECT_EQ(packet.DestinationPort(), "772");
    }
}

TEST(BuiltinDecoders, BytesPastTheReceivedLengthReadAsZero)
{
    // A buffer that is not zero past the datagram: its stale bytes must not show.
    TestDatagram datagram(6, 22);
    datagram.Set(20, {0x04, 0xD2, 0x00, 0x50});
    CPacket packet;
    DecodeBuiltin(packet, datagram.Buffer());
    EXPECT_EQ(packet.GetOtherText(), "Src. Port (1234)   Dst. Port (0)");
    WSABUF empty{};
    CPacket nothing;
    DecodeBuiltin(nothing, empty);
    EXPECT_EQ(nothing.GetOtherText(), "");
}
