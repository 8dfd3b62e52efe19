// The hand-built capture filters accept exactly what libpcap's compilation of the same expressions accepts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <pcap/pcap.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/CaptureFilter.h"
#include "platform/CaptureSocket.h"

namespace {

// Datagrams that tell the checks apart: versions, protocols, destinations around 224.0.0.0/4, short ones.
std::vector<std::vector<unsigned char>> Corpus()
{
    // Five versions, ten protocols and seven destinations make 350 combinations of three lengths
    // each. With the empty datagram that is 1051 entries.
    std::vector<std::vector<unsigned char>> corpus;
    // The high four bits are the version: 0x45 and 0x46 are IPv4 with 20 and 24 byte headers, the
    // other three are not IPv4.
    const unsigned char versions[] = {0x45, 0x46, 0x65, 0x05, 0xf5};
    const int protocols[] = {0, 1, 2, 6, 17, 47, 89, 200, 254, 255};
    const char* destinations[] = {"10.0.0.1", "223.255.255.255", "224.0.0.1", "232.1.2.3", "239.255.255.255",
                                  "240.0.0.1", "255.255.255.255"};
    for (unsigned char version : versions)
        for (int protocol : protocols)
            for (const char* destination : destinations) {
                std::vector<unsigned char> d(28, 0);
                d[0] = version;
                d[3] = 28;
                d[9] = static_cast<unsigned char>(protocol);
                in_addr to{};
                ::inet_pton(AF_INET, destination, &to);
                // inet_pton leaves the address in network order, so its bytes can be copied to
                // offset 16 as they are.
                std::memcpy(&d[16], &to, 4);
                corpus.push_back(d);
                // Cut before the destination and before the protocol: a load beyond the end rejects.
                corpus.emplace_back(d.begin(), d.begin() + 18);
                // Nine bytes end at offset 8, so the protocol at offset 9 is the first byte
                // missing.
                corpus.emplace_back(d.begin(), d.begin() + 9);
            }
    corpus.emplace_back();
    return corpus;
}

// Only acceptance is compared: a filter returns the number of bytes to keep, and any value but 0
// accepts.
bool Accepts(const bpf_program& program, const std::vector<unsigned char>& datagram)
{
    pcap_pkthdr header{};
    header.caplen = header.len = static_cast<bpf_u_int32>(datagram.size());
    // An empty vector's data() may be null, so libpcap gets a valid address together with the
    // length 0.
    static const unsigned char empty = 0;
    return ::pcap_offline_filter(&program, &header, datagram.empty() ? &empty : datagram.data()) != 0;
}

}  // namespace

TEST(CaptureFilter, EveryModeAndProtocolMatchesLibpcap)
{
    const auto corpus = Corpus();
    // A dead handle gives the compiler a link type and snap length without opening a device. With
    // DLT_RAW, offset 0 is the IP header, as in the corpus.
    pcap_t* dead = ::pcap_open_dead(DLT_RAW, static_cast<int>(kFilterSnapLength));
    ASSERT_NE(dead, nullptr);
    for (std::uint32_t mode : {kReceiveAll, kReceiveMulticast, kReceiveIgmpMulticast}) {
        for (int protocol = 0; protocol <= 255; ++protocol) {
            const auto expression = FilterExpression(mode, protocol);
            ASSERT_TRUE(expression);
            auto built = IPv4FilterProgram(mode, protocol);
            ASSERT_TRUE(built);
            std::vector<bpf_insn> code;
            // Kernel and libpcap instructions have the same four fields. Copying them lets
            // libpcap's interpreter run our program on the same datagrams as its own.
            for (const sock_filter& insn : *built)
                code.push_back({insn.code, insn.jt, insn.jf, insn.k});
            // Points into the vector's storage, so code must stay alive and unchanged while ours
            // is used.
            const bpf_program ours{static_cast<u_int>(code.size()), code.data()};
            bpf_program reference{};
            if (::pcap_compile(dead, &reference, expression->c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
                // IGMP mode with another protocol: libpcap's optimiser proves it rejects everything.
                EXPECT_NE(std::string(::pcap_geterr(dead)).find("rejects all packets"), std::string::npos)
                    << *expression << ": " << ::pcap_geterr(dead);
                for (const auto& datagram : corpus)
                    ASSERT_FALSE(Accepts(ours, datagram)) << *expression;
                // A failed compile leaves no program to compare with or to free.
                continue;
            }
            for (const auto& datagram : corpus)
                ASSERT_EQ(Accepts(ours, datagram), Accepts(reference, datagram))
                    << *expression << ", datagram of " << datagram.size() << " bytes, first byte "
                    << (datagram.empty() ? -1 : datagram[0]) << ", protocol " << (datagram.size() > 9 ? datagram[9] : -1);
            ::pcap_freecode(&reference);
        }
    }
    ::pcap_close(dead);
}

TEST(CaptureFilter, UnknownModesAndProtocolsHaveNoProgram)
{
    // Each pair has one bad value: two unknown modes with a valid protocol, then the numbers just
    // outside 0 to 255 with a valid mode.
    for (auto [mode, protocol] : {std::pair<std::uint32_t, int>{0x98000004, 0}, {0, 0}, {kReceiveAll, 256}, {kReceiveAll, -1}}) {
        EXPECT_FALSE(IPv4FilterProgram(mode, protocol));
        EXPECT_FALSE(PacketSocketFilterProgram(mode, protocol));
        EXPECT_FALSE(FilterExpression(mode, protocol));
    }
    // The socket's program first rejects every frame whose protocol is not IPv4.
    const auto program = PacketSocketFilterProgram(kReceiveAll, 0);
    ASSERT_TRUE(program);
    // Offsets from SKF_AD_OFF make the kernel load packet metadata instead of packet bytes. The
    // sum is negative, hence the cast to the unsigned field.
    EXPECT_EQ((*program)[0].k, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PROTOCOL));
    // The kernel loads this protocol in host byte order, so ETH_P_IP is compared without htons.
    EXPECT_EQ((*program)[1].k, static_cast<std::uint32_t>(ETH_P_IP));
    EXPECT_EQ((*program)[2].code, BPF_RET | BPF_K);
    // Returning 0 keeps no bytes, which drops the frame.
    EXPECT_EQ((*program)[2].k, 0u);
}
