// Link-layer decoding: where the IPv4 datagram starts in each link type, frames without one, padding.
#include <gtest/gtest.h>

#include <pcap/dlt.h>

#include "Datagrams.h"
#include "LinkFrame.h"

namespace {

struct FrameCase {
    const char* name;
    int linkType;
    std::string frame;
    std::optional<std::size_t> offset;  // nothing: the frame carries no IPv4 datagram
};

const std::string kDatagram = MakeIpv4(17, "10.0.0.1", "10.0.0.2", 28);

std::vector<FrameCase> FrameCases()
{
    return {
        {"raw", DLT_RAW, kDatagram, 0},
        {"raw101", 101, kDatagram, 0},
        {"ipv4_228", 228, kDatagram, 0},
        {"raw_ipv6", DLT_RAW, std::string("\x60\0\0\0", 4) + std::string(36, '\0'), std::nullopt},
        {"raw_empty", DLT_RAW, "", std::nullopt},
        {"ethernet", DLT_EN10MB, MakeEthernet(kDatagram, 0x0800), 14},
        {"ethernet_vlan", DLT_EN10MB, MakeEthernet(kDatagram, 0x0800, {0x8100}), 18},
        {"ethernet_qinq", DLT_EN10MB, MakeEthernet(kDatagram, 0x0800, {0x88a8, 0x8100}), 22},
        {"ethernet_arp", DLT_EN10MB, MakeEthernet(std::string(28, '\1'), 0x0806), std::nullopt},
        {"ethernet_vlan_ipv6", DLT_EN10MB, MakeEthernet(kDatagram, 0x86dd, {0x8100}), std::nullopt},
        {"ethernet_cut_in_tag", DLT_EN10MB, MakeEthernet("", 0x0800, {0x8100}).substr(0, 15), std::nullopt},
        {"sll", DLT_LINUX_SLL, MakeSll(kDatagram, 0x0800), 16},
        {"sll_ipv6", DLT_LINUX_SLL, MakeSll(kDatagram, 0x86dd), std::nullopt},
        {"sll2", DLT_LINUX_SLL2, MakeSll2(kDatagram, 0x0800), 20},
        {"sll2_short", DLT_LINUX_SLL2, MakeSll2("", 0x0800).substr(0, 19), std::nullopt},
        {"null_little", DLT_NULL, MakeNull(kDatagram, 2, false), 4},
        {"null_big", DLT_NULL, MakeNull(kDatagram, 2, true), 4},
        {"loop_big", DLT_LOOP, MakeNull(kDatagram, 2, true), 4},
        {"null_inet6", DLT_NULL, MakeNull(kDatagram, 30, false), std::nullopt},
        {"unknown_link", 147, kDatagram, std::nullopt},
    };
}

}  // namespace

TEST(LinkFrame, FindsTheDatagramOfEveryLinkType)
{
    for (const FrameCase& c : FrameCases()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.frame.data());
        const std::optional<DatagramSpan> span = Ipv4DatagramOf(c.linkType, bytes, c.frame.size());
        ASSERT_EQ(span.has_value(), c.offset.has_value()) << c.name;
        if (span) {
            EXPECT_EQ(span->offset, *c.offset) << c.name;
            EXPECT_EQ(span->length, kDatagram.size()) << c.name;
            EXPECT_EQ(c.frame.substr(span->offset, span->length), kDatagram) << c.name;
        }
    }
}

TEST(LinkFrame, PaddingIsCutOnlyBehindASoundTotalLength)
{
    // Ethernet pads a 28-byte datagram to 46 bytes of payload.
    const std::string padded = MakeEthernet(kDatagram + std::string(18, '\0'), 0x0800);
    const auto span = Ipv4DatagramOf(DLT_EN10MB, reinterpret_cast<const unsigned char*>(padded.data()), padded.size());
    ASSERT_TRUE(span);
    EXPECT_EQ(span->length, 28u);

    struct Case {
        std::uint16_t totalField;
        std::size_t arrived;
        std::size_t expected;
    };
    for (const Case& c : {Case{28, 46, 28}, Case{46, 46, 46}, Case{60, 46, 46}, Case{0, 46, 46}, Case{19, 46, 46},
                          Case{20, 46, 20}, Case{5, 12, 12}}) {
        std::string bytes(c.arrived, '\0');
        bytes[0] = '\x45';
        if (c.arrived >= 4) {
            bytes[2] = static_cast<char>(c.totalField >> 8);
            bytes[3] = static_cast<char>(c.totalField & 0xff);
        }
        EXPECT_EQ(WithoutPadding(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), c.expected)
            << c.totalField << "/" << c.arrived;
    }
}
