// Link-layer decoding: where the IPv4 datagram starts in each link type, frames without one, padding.
#include <gtest/gtest.h>

#include <pcap/dlt.h>

#include "tests/support/Datagrams.h"
#include "platform/LinkFrame.h"

namespace {

// Feeds hand-built frames to the link-layer decoder and checks where the IPv4 datagram starts, how
// long it is, and how a frame without one is classed. Each builder here puts one header in front
// of a payload, so nested calls stack headers from the inside out. The shared kDatagram is the
// innermost payload of most rows, and the tests compare what the decoder cuts out with it. The
// later tests cover padding, accepted link types, wrong IP versions and records cut short.
struct FrameCase {
    const char* name;
    int linkType;
    std::string frame;
    // Counted from the first byte of the frame, so it is the sum of all headers in front of the
    // datagram.
    std::optional<std::size_t> offset;  // nothing: the frame carries no IPv4 datagram
};

// 28 bytes: a 20-byte IPv4 header and 8 bytes for protocol 17 (UDP). The padding tests depend on
// this size, since they add 18 zero bytes to reach 46 and expect exactly 28 back.
const std::string kDatagram = MakeIpv4(17, "10.0.0.1", "10.0.0.2", 28);

// Takes unsigned values so that bytes above 0x7f can be listed without a narrowing error where
// char is signed. Zero bytes are kept, because the size comes from the list and not from a
// terminator.
std::string Bytes(std::initializer_list<unsigned> bytes)
{
    std::string out;
    for (unsigned byte : bytes)
        out.push_back(static_cast<char>(byte));
    return out;
}

// A PPPoE session header (code 0 unless told) and a PPP protocol number before payload.
std::string MakePppoe(const std::string& payload, std::uint16_t protocol, unsigned code = 0)
{
    // The PPPoE length field covers the two-byte PPP protocol number as well as the payload: 28 +
    // 2 = 30, written as 00 1e.
    const std::size_t length = payload.size() + 2;
    // Six bytes of PPPoE header (version and type 1, code, session 0x1234, length) and two of PPP
    // protocol make 8, which is why the row "pppoe" expects 14 + 8 = 22.
    return Bytes({0x11, code, 0x12, 0x34, static_cast<unsigned>(length >> 8), static_cast<unsigned>(length & 0xff),
                  static_cast<unsigned>(protocol >> 8), static_cast<unsigned>(protocol & 0xff)}) +
           payload;
}

// An MPLS label stack of labels entries (the last marked bottom of stack unless told) before payload.
std::string MakeMpls(const std::string& payload, int labels, bool bottom = true)
{
    // Each entry takes 4 bytes, and the lowest bit of the third byte marks the bottom of the
    // stack. Two labels give 00 01 20 40, then 00 01 21 40. With bottom false no entry has the
    // bit, so a reader that walks the stack runs out of bytes.
    std::string out;
    for (int i = 0; i < labels; ++i)
        out += Bytes({0x00, 0x01, static_cast<unsigned>(0x20 | (bottom && i == labels - 1 ? 1 : 0)), 0x40});
    return out + payload;
}

// 13 bytes: the frame control byte and two 6-byte addresses. With the 8 bytes of MakeSnap behind
// them the datagram starts at 21.
const std::string kFddiMac = Bytes({0x50, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});

// The 40 bytes of addresses before the IPoIB header in pcap files: no global route header, then
// the destination's queue pair number and GID.
const std::string kIpoibAddresses = std::string(20, '\0') + Bytes({0, 0, 0, 0x48}) + std::string(15, '\0') + Bytes({1});

// An 8-byte LLC and SNAP header: AA AA 03, a zero organisation code, then the EtherType with its
// high byte first.
std::string MakeSnap(const std::string& payload, std::uint16_t etherType)
{
    return Bytes({0xAA, 0xAA, 0x03, 0, 0, 0, static_cast<unsigned>(etherType >> 8), static_cast<unsigned>(etherType & 0xff)}) +
           payload;
}

// Expected offsets are sums of header sizes. Ethernet has 14 bytes and each VLAN tag or MPLS label
// adds 4, so mpls_vlan is 14 + 4 + 3 * 4 = 30. Wi-Fi has 24 bytes plus 8 of SNAP, 32 in all; a
// fourth address adds 6, a QoS field 2 and an HT control field 4. In radiotap_data_pad the 26-byte
// MAC header is padded to 28, giving 9 + 28 + 8 = 45. A frame relay address ends at the byte whose
// lowest bit is set, so its length varies by row.
std::vector<FrameCase> FrameCases()
{
    // The rows without an offset matter as much as the others. The short ones end inside a header,
    // such as sll2_short with 19 of 20 bytes, so decoding must stop before it reads past the end.
    // Others carry a real datagram behind a marking that rules it out: a protected Wi-Fi frame, a
    // PPPoE code other than 0, or PPI inside PPI. Under MPLS the first nibble decides, so the zero
    // control word in front of kDatagram hides it.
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
        {"ppp_framed", DLT_PPP, MakePpp(kDatagram, 0x0021, true), 4},
        {"ppp_unframed", DLT_PPP, MakePpp(kDatagram, 0x0021, false), 2},
        {"ppp_compressed_protocol", DLT_PPP, MakePpp(kDatagram, 0x21, true, true), 3},
        {"ppp_ipv6", DLT_PPP, MakePpp(kDatagram, 0x0057, true), std::nullopt},
        {"ppp_lcp", DLT_PPP, MakePpp(kDatagram, 0xc021, true), std::nullopt},
        {"ppp_serial_hdlc", DLT_PPP_SERIAL, MakePpp(kDatagram, 0x0021, true), 4},
        {"ppp_serial_cisco", DLT_PPP_SERIAL, MakeCiscoHdlc(kDatagram, 0x0800, 0x8F), 4},
        {"cisco_hdlc", DLT_C_HDLC, MakeCiscoHdlc(kDatagram, 0x0800), 4},
        {"cisco_hdlc_ipv6", DLT_C_HDLC, MakeCiscoHdlc(kDatagram, 0x86dd), std::nullopt},
        {"cisco_hdlc_short", DLT_C_HDLC, MakeCiscoHdlc("", 0x0800).substr(0, 3), std::nullopt},
        {"wifi_to_ap", DLT_IEEE802_11, Make80211(kDatagram, 0x0800), 32},
        {"wifi_from_ap", DLT_IEEE802_11, Make80211(kDatagram, 0x0800, 0x08, 0x02), 32},
        {"wifi_between_aps", DLT_IEEE802_11, Make80211(kDatagram, 0x0800, 0x08, 0x03), 38},
        {"wifi_qos", DLT_IEEE802_11, Make80211(kDatagram, 0x0800, 0x88, 0x01), 34},
        {"wifi_qos_ht_control", DLT_IEEE802_11, Make80211(kDatagram, 0x0800, 0x88, 0x81), 38},
        {"wifi_protected", DLT_IEEE802_11, Make80211(kDatagram, 0x0800, 0x08, 0x41), std::nullopt},
        {"wifi_null_data", DLT_IEEE802_11, Make80211(kDatagram, 0x0800, 0x48, 0x01), std::nullopt},
        {"wifi_beacon", DLT_IEEE802_11, Make80211(kDatagram, 0x0800, 0x80, 0x00), std::nullopt},
        {"wifi_arp", DLT_IEEE802_11, Make80211(kDatagram, 0x0806), std::nullopt},
        {"wifi_short", DLT_IEEE802_11, Make80211(kDatagram, 0x0800).substr(0, 30), std::nullopt},
        {"radiotap", DLT_IEEE802_11_RADIO, MakeRadiotap(Make80211(kDatagram, 0x0800), false, std::nullopt), 40},
        {"radiotap_tsft_flags_fcs", DLT_IEEE802_11_RADIO,
         MakeRadiotap(Make80211(kDatagram, 0x0800) + "\xde\xad\xbe\xef", true, 0x10), 49},
        {"radiotap_data_pad", DLT_IEEE802_11_RADIO,
         MakeRadiotap(Make80211(kDatagram, 0x0800, 0x88, 0x01), false, 0x20, 26), 9 + 28 + 8},
        {"radiotap_bad_length", DLT_IEEE802_11_RADIO, std::string("\0\0\xff\0\0\0\0\0", 8) + kDatagram,
         std::nullopt},
        {"ppi_wifi", DLT_PPI, MakePpi(Make80211(kDatagram, 0x0800), DLT_IEEE802_11), 40},
        {"ppi_ethernet", DLT_PPI, MakePpi(MakeEthernet(kDatagram, 0x0800), DLT_EN10MB), 22},
        {"ppi_in_ppi", DLT_PPI, MakePpi(MakePpi(kDatagram, DLT_RAW), DLT_PPI), std::nullopt},
        {"ipnet", DLT_IPNET, MakeIpnet(kDatagram, 2), 24},
        {"ipnet_ipv6", DLT_IPNET, MakeIpnet(kDatagram, 26), std::nullopt},
        {"nflog", DLT_NFLOG, MakeNflog(kDatagram, 2), 16},
        {"nflog_bridge", DLT_NFLOG, MakeNflog(kDatagram, 7), 16},
        {"nflog_version_1", DLT_NFLOG, Bytes({2, 1}) + MakeNflog(kDatagram, 2).substr(2), std::nullopt},
        {"pppoe", DLT_EN10MB, MakeEthernet(MakePppoe(kDatagram, 0x0021), 0x8864), 22},
        {"pppoe_vlan", DLT_EN10MB, MakeEthernet(MakePppoe(kDatagram, 0x0021), 0x8864, {0x8100}), 26},
        {"pppoe_qinq", DLT_EN10MB, MakeEthernet(MakePppoe(kDatagram, 0x0021), 0x8864, {0x88a8, 0x8100}), 30},
        {"pppoe_discovery_code", DLT_EN10MB, MakeEthernet(MakePppoe(kDatagram, 0x0021, 0x09), 0x8864), std::nullopt},
        {"pppoe_ipv6", DLT_EN10MB, MakeEthernet(MakePppoe(kDatagram, 0x0057), 0x8864), std::nullopt},
        {"pppoe_lcp", DLT_EN10MB, MakeEthernet(MakePppoe(kDatagram, 0xc021), 0x8864), std::nullopt},
        {"pppoe_short", DLT_EN10MB, MakeEthernet(MakePppoe("", 0x0021), 0x8864).substr(0, 21), std::nullopt},
        {"pppoe_mpls", DLT_EN10MB, MakeEthernet(MakePppoe(MakeMpls(kDatagram, 1), 0x0281), 0x8864), 26},
        {"mpls_one_label", DLT_EN10MB, MakeEthernet(MakeMpls(kDatagram, 1), 0x8847), 18},
        {"mpls_two_labels", DLT_EN10MB, MakeEthernet(MakeMpls(kDatagram, 2), 0x8847), 22},
        {"mpls_multicast", DLT_EN10MB, MakeEthernet(MakeMpls(kDatagram, 1), 0x8848), 18},
        {"mpls_vlan", DLT_EN10MB, MakeEthernet(MakeMpls(kDatagram, 3), 0x8847, {0x8100}), 30},
        {"mpls_ipv6", DLT_EN10MB, MakeEthernet(MakeMpls(std::string("\x60\0\0\0", 4) + std::string(36, '\0'), 1), 0x8847),
         std::nullopt},
        {"mpls_control_word", DLT_EN10MB, MakeEthernet(MakeMpls(std::string(4, '\0') + kDatagram, 1), 0x8847), std::nullopt},
        {"mpls_no_bottom", DLT_EN10MB, MakeEthernet(MakeMpls("", 3, false), 0x8847), std::nullopt},
        {"mpls_nothing_after_bottom", DLT_EN10MB, MakeEthernet(MakeMpls("", 2), 0x8847), std::nullopt},
        {"ppp_mpls", DLT_PPP, MakePpp(MakeMpls(kDatagram, 2), 0x0281, true), 12},
        {"sll_mpls", DLT_LINUX_SLL, MakeSll(MakeMpls(kDatagram, 1), 0x8847), 20},
        {"sll2_pppoe", DLT_LINUX_SLL2, MakeSll2(MakePppoe(kDatagram, 0x0021), 0x8864), 28},
        {"cisco_hdlc_mpls", DLT_C_HDLC, MakeCiscoHdlc(MakeMpls(kDatagram, 1), 0x8847), 8},
        {"fddi", DLT_FDDI, kFddiMac + MakeSnap(kDatagram, 0x0800), 21},
        {"fddi_arp", DLT_FDDI, kFddiMac + MakeSnap(kDatagram, 0x0806), std::nullopt},
        {"fddi_plain_llc", DLT_FDDI, kFddiMac + Bytes({0x06, 0x06, 0x03}) + kDatagram, std::nullopt},
        {"fddi_short", DLT_FDDI, kFddiMac + MakeSnap("", 0x0800).substr(0, 7), std::nullopt},
        {"frelay_nlpid", DLT_FRELAY, Bytes({0x18, 0x41, 0x03, 0xcc}) + kDatagram, 4},
        {"frelay_three_byte_address_pad", DLT_FRELAY, Bytes({0x18, 0x40, 0x01, 0x03, 0x00, 0xcc}) + kDatagram, 6},
        {"frelay_four_byte_address", DLT_FRELAY, Bytes({0x18, 0x40, 0x00, 0x01, 0x03, 0xcc}) + kDatagram, 6},
        {"frelay_snap", DLT_FRELAY, Bytes({0x18, 0x41, 0x03, 0x00, 0x80, 0, 0, 0, 0x08, 0x00}) + kDatagram, 10},
        {"frelay_cisco", DLT_FRELAY, Bytes({0x18, 0x41, 0x08, 0x00}) + kDatagram, 4},
        {"frelay_ipv6", DLT_FRELAY, Bytes({0x18, 0x41, 0x03, 0x8e}) + kDatagram, std::nullopt},
        {"frelay_one_byte_address", DLT_FRELAY, Bytes({0x19, 0x03, 0xcc}) + kDatagram, std::nullopt},
        {"frelay_five_byte_address", DLT_FRELAY, Bytes({0x18, 0x40, 0x00, 0x00, 0x01, 0x03, 0xcc}) + kDatagram,
         std::nullopt},
        {"frelay_q933", DLT_FRELAY, Bytes({0x00, 0x01, 0x03, 0x08}) + kDatagram, std::nullopt},
        {"ipoib", DLT_IPOIB, kIpoibAddresses + Bytes({0x08, 0x00, 0x00, 0x00}) + kDatagram, 44},
        {"ipoib_arp", DLT_IPOIB, kIpoibAddresses + Bytes({0x08, 0x06, 0x00, 0x00}) + kDatagram, std::nullopt},
        {"ipoib_without_addresses", DLT_IPOIB, Bytes({0x08, 0x00, 0x00, 0x00}) + kDatagram, std::nullopt},
        {"ipoib_short", DLT_IPOIB, kIpoibAddresses + Bytes({0x08, 0x00, 0x00}), std::nullopt},
        {"nflog_without_payload", DLT_NFLOG, MakeNflog(kDatagram, 2).substr(0, 12), std::nullopt},
    };
}

}  // namespace

// Runs every row of FrameCases through Ipv4DatagramOf, which must either find the exact datagram
// or report none.
TEST(LinkFrame, FindsTheDatagramOfEveryLinkType)
{
    // The table returned here lives until the loop ends, so the pointers taken into c.frame stay
    // valid for each pass.
    for (const FrameCase& c : FrameCases()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.frame.data());
        const std::optional<DatagramSpan> span = Ipv4DatagramOf(c.linkType, bytes, c.frame.size());
        // A mismatch ends the test here, since the lines below dereference c.offset, which is
        // known to be set only if both sides agree.
        ASSERT_EQ(span.has_value(), c.offset.has_value()) << c.name;
        if (span) {
            EXPECT_EQ(span->offset, *c.offset) << c.name;
            // The length must be 28 even if more bytes follow, as in radiotap_tsft_flags_fcs,
            // where a 4-byte checksum comes after the datagram.
            EXPECT_EQ(span->length, kDatagram.size()) << c.name;
            // Compares the bytes themselves, so a table offset that is wrong in the same way as
            // the decoder still fails.
            EXPECT_EQ(c.frame.substr(span->offset, span->length), kDatagram) << c.name;
        }
    }
}

// Checks the cut first through a whole Ethernet frame, then directly on WithoutPadding with
// buffers that have only a version byte and a total length set.
TEST(LinkFrame, PaddingIsCutOnlyBehindASoundTotalLength)
{
    // Ethernet pads a 28-byte datagram to 46 bytes of payload.
    const std::string padded = MakeEthernet(kDatagram + std::string(18, '\0'), 0x0800);
    // The frame is 14 + 46 = 60 bytes long, and the 18 zero bytes at its end must not count as
    // datagram.
    const auto span = Ipv4DatagramOf(DLT_EN10MB, reinterpret_cast<const unsigned char*>(padded.data()), padded.size());
    ASSERT_TRUE(span);
    EXPECT_EQ(span->length, 28u);

    // The value put in the header's total length field, the bytes that are there, and the length
    // that must remain.
    struct Case {
        std::uint16_t totalField;
        std::size_t arrived;
        std::size_t expected;
    };
    // The field is believed only from 20, the smallest IPv4 header, up to the bytes that arrived.
    // So 28 of 46 cuts 18 bytes and 20 is still accepted, while 0 and 19 are too small and 60 is
    // too large, and all 46 bytes stay. The last row keeps its 12 bytes because a total of 5 is
    // below a header.
    for (const Case& c : {Case{28, 46, 28}, Case{46, 46, 46}, Case{60, 46, 46}, Case{0, 46, 46}, Case{19, 46, 46},
                          Case{20, 46, 20}, Case{5, 12, 12}}) {
        std::string bytes(c.arrived, '\0');
        // Version 4 with a header of five 32-bit words, which is 20 bytes.
        bytes[0] = '\x45';
        // Keeps the two writes inside the string for a row with fewer than 4 bytes.
        if (c.arrived >= 4) {
            // The field is in network byte order: 28 becomes 00 1c.
            bytes[2] = static_cast<char>(c.totalField >> 8);
            bytes[3] = static_cast<char>(c.totalField & 0xff);
        }
        EXPECT_EQ(WithoutPadding(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), c.expected)
            << c.totalField << "/" << c.arrived;
    }
}

// Keeps IsLinkTypeRead in step with the decoder. Each type accepted here also has a row in
// FrameCases with an offset, so a new link type needs an entry in both places.
TEST(LinkFrame, LinkTypesThatAreRead)
{
    // 101 stands beside DLT_RAW because capture files store raw IP under that number, while the
    // value of DLT_RAW depends on the platform.
    for (int linkType : {DLT_NULL, DLT_EN10MB, DLT_PPP, DLT_RAW, DLT_PPP_SERIAL, 101, DLT_C_HDLC, DLT_IEEE802_11,
                         DLT_LOOP, DLT_LINUX_SLL, DLT_IEEE802_11_RADIO, DLT_PPI, DLT_IPNET, DLT_IPV4, DLT_NFLOG,
                         DLT_LINUX_SLL2, DLT_FDDI, DLT_FRELAY, DLT_IPOIB})
        EXPECT_TRUE(IsLinkTypeRead(linkType)) << linkType;
    // PPPoE is read inside Ethernet, yet DLT_PPP_ETHER as a link type of its own is refused. 147
    // is also the unknown_link row, where even a bare, valid datagram yields nothing.
    for (int linkType : {DLT_PPP_ETHER, DLT_SLIP, DLT_ARCNET, DLT_IEEE802, DLT_JUNIPER_ETHER, DLT_USB_LINUX, 147})
        EXPECT_FALSE(IsLinkTypeRead(linkType)) << linkType;
}

// A datagram under an IPv4 marking whose version is not 4 is told apart from other protocols, so
// that it can be counted; on raw IP, version 6 is IPv6.
TEST(LinkFrame, VersionOtherThan4UnderAnIpv4Marking)
{
    // Only the version nibble changes, to 6 here and to 0 below. The header length nibble stays 5
    // and the other bytes are left alone, so the version alone decides the result.
    std::string six = kDatagram;
    six[0] = '\x65';
    std::string zero = kDatagram;
    zero[0] = '\x05';
    struct Case {
        const char* name;
        int linkType;
        std::string frame;
        FrameContent::Kind kind;
    };
    // The marking decides the kind, not the bytes alone: the same string six is NotIpv4 under
    // DLT_IPV4 but Other under DLT_RAW. An empty payload under an IPv4 marking, or an empty raw
    // frame, is NotIpv4 as well.
    const Case cases[] = {
        {"ethernet", DLT_EN10MB, MakeEthernet(six, 0x0800), FrameContent::Kind::NotIpv4},
        {"ethernet_vlan", DLT_EN10MB, MakeEthernet(zero, 0x0800, {0x8100}), FrameContent::Kind::NotIpv4},
        {"ethernet_nothing_after_type", DLT_EN10MB, MakeEthernet("", 0x0800), FrameContent::Kind::NotIpv4},
        {"sll", DLT_LINUX_SLL, MakeSll(six, 0x0800), FrameContent::Kind::NotIpv4},
        {"ppp", DLT_PPP, MakePpp(six, 0x0021, true), FrameContent::Kind::NotIpv4},
        {"wifi", DLT_IEEE802_11, Make80211(zero, 0x0800), FrameContent::Kind::NotIpv4},
        {"null", DLT_NULL, MakeNull(six, 2, false), FrameContent::Kind::NotIpv4},
        {"ipv4_link_type", DLT_IPV4, six, FrameContent::Kind::NotIpv4},
        {"raw_version_0", DLT_RAW, zero, FrameContent::Kind::NotIpv4},
        {"raw_empty", DLT_RAW, "", FrameContent::Kind::NotIpv4},
        {"raw_ipv6", DLT_RAW, six, FrameContent::Kind::Other},
        {"ethernet_ipv6_type", DLT_EN10MB, MakeEthernet(six, 0x86dd), FrameContent::Kind::Other},
        {"ethernet_ipv4", DLT_EN10MB, MakeEthernet(kDatagram, 0x0800), FrameContent::Kind::Ipv4},
        {"pppoe", DLT_EN10MB, MakeEthernet(MakePppoe(six, 0x0021), 0x8864), FrameContent::Kind::NotIpv4},
        {"fddi", DLT_FDDI, kFddiMac + MakeSnap(zero, 0x0800), FrameContent::Kind::NotIpv4},
        {"ipoib", DLT_IPOIB, kIpoibAddresses + Bytes({0x08, 0x00, 0x00, 0x00}) + six, FrameContent::Kind::NotIpv4},
        // NFLOG's payload is taken whatever the family: anything but IPv4 there is counted.
        {"nflog_ipv6", DLT_NFLOG, MakeNflog(std::string("\x60\0\0\0", 4) + std::string(36, '\0'), 10),
         FrameContent::Kind::NotIpv4},
        {"nflog_bridge_arp", DLT_NFLOG, MakeNflog(Bytes({0, 1, 8, 0, 6, 4, 0, 1}) + std::string(20, '\0'), 7),
         FrameContent::Kind::NotIpv4},
        // MPLS names no payload type: its first nibble is IPv4 or another protocol.
        {"mpls_ipv6", DLT_EN10MB, MakeEthernet(MakeMpls(six, 1), 0x8847), FrameContent::Kind::Other},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.frame.data());
        // Captured and original length are equal here, so no frame counts as cut short.
        EXPECT_EQ(ReadFrame(c.linkType, bytes, c.frame.size(), c.frame.size()).kind, c.kind) << c.name;
    }
}

// A record cut short keeps the datagram's length on the wire: its total length field when that
// was captured, else what the frame's original length leaves for it. A datagram that is shorter
// than its own total length, or than a header, is cut the same way, whatever the record says.
TEST(LinkFrame, OriginalLengthOfARecordCutShort)
{
    const std::string padded = MakeEthernet(kDatagram + std::string(18, '\0'), 0x0800);  // 60 bytes on the wire
    std::string bogusTotal = padded;
    // Byte 3 of the IPv4 header is the low half of the total length. The high half is already 0
    // for 28, so the field now reads 10, less than a header.
    bogusTotal[14 + 3] = 10;
    struct Case {
        const char* name;
        std::string frame;
        // Bytes handed to the decoder. The full size of frame serves as the length on the wire, so
        // captured must not exceed it.
        std::size_t captured;
        std::size_t expectedLength;
        std::size_t expectedOriginal;
    };
    // Cut at 30 bytes, padded leaves 16 of the datagram, and the field still gives 28. Cut at 17,
    // the field is missing, so the wire length decides: 60 - 14 = 46. With the field at 10 the
    // result is 46 too, because a value below 20 is not believed. A field of 84 wins over the 40
    // bytes on the wire. For 12 bytes with a field of 10, the original length is raised to 20, the
    // least a header takes.
    const Case cases[] = {
        {"whole, padding removed", padded, 60, 28, 28},
        {"cut inside the datagram", padded, 14 + 16, 16, 28},
        {"cut before the total length field", padded, 14 + 3, 3, 46},
        {"cut with a total length below 20", bogusTotal, 14 + 16, 16, 46},
        {"cut in the padding", padded, 14 + 30, 28, 28},
        {"total length past the frame on the wire", MakeEthernet(MakeIpv4(6, "10.0.0.1", "10.0.0.2", 84).substr(0, 40), 0x0800),
         14 + 40, 40, 84},
        {"19 bytes of header under a total length of 84", MakeEthernet(MakeIpv4(6, "10.0.0.1", "10.0.0.2", 84).substr(0, 19), 0x0800),
         14 + 19, 19, 84},
        {"shorter than a header, total length below 20", MakeEthernet(bogusTotal.substr(14, 12), 0x0800), 14 + 12, 12, 20},
        {"a whole datagram", MakeEthernet(kDatagram, 0x0800), 14 + 28, 28, 28},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.frame.data());
        // The captured size limits what may be read, while the full size only helps to work out
        // the original length.
        const FrameContent content = ReadFrame(DLT_EN10MB, bytes, c.captured, c.frame.size());
        // The span is compared only once the kind is known to be Ipv4; any other kind ends the
        // test at this row.
        ASSERT_EQ(content.kind, FrameContent::Kind::Ipv4) << c.name;
        EXPECT_EQ(content.span.length, c.expectedLength) << c.name;
        EXPECT_EQ(content.span.originalLength, c.expectedOriginal) << c.name;
    }
}
