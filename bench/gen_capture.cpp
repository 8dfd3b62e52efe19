// Writes the deterministic benchmark capture: raw IPv4 datagrams of many flows in a pcap file.
#include <pcap/pcap.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// splitmix64: tiny, fully specified generator, so every build writes the same bytes.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    std::uint32_t Between(std::uint32_t low, std::uint32_t high)
    {
        return low + static_cast<std::uint32_t>(Next() % (static_cast<std::uint64_t>(high - low) + 1));
    }
    bool Chance(std::uint32_t percent) { return Between(1, 100) <= percent; }

private:
    std::uint64_t m_state;
};

constexpr std::uint8_t kIcmp = 1, kIgmp = 2, kTcp = 6, kUdp = 17;
// Protocols carried without a transport header of ours: GRE, ESP, AH, OSPF, SCTP, experimental.
constexpr std::array<std::uint8_t, 6> kOtherProtocols{47, 50, 51, 89, 132, 253};
constexpr std::size_t kMinSize = 40, kMaxSize = 1500;

struct Flow {
    std::uint32_t a = 0, b = 0;       // host addresses, host byte order
    std::uint16_t portA = 0, portB = 0;
    std::uint8_t protocol = 0;
    std::uint32_t seqA = 0, seqB = 0; // TCP sequence numbers per direction
    std::uint16_t icmpId = 0, icmpSeq = 0;
};

void Put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    Put16(p, v >> 16);
    Put16(p + 2, v & 0xffffU);
}

// Ones' complement sum of 16-bit big-endian words, not yet folded.
std::uint32_t Sum(const std::uint8_t* p, std::size_t n, std::uint32_t sum = 0)
{
    for (std::size_t i = 0; i + 1 < n; i += 2)
        sum += static_cast<std::uint32_t>(p[i] << 8 | p[i + 1]);
    if (n % 2 != 0)
        sum += static_cast<std::uint32_t>(p[n - 1] << 8);
    return sum;
}

std::uint16_t Fold(std::uint32_t sum)
{
    while (sum >> 16)
        sum = (sum & 0xffffU) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum & 0xffffU);
}

// Checksum of a TCP or UDP segment with the IPv4 pseudo header.
std::uint16_t TransportChecksum(const std::uint8_t* ip, std::size_t total, std::uint8_t protocol)
{
    std::uint32_t sum = Sum(ip + 12, 8); // source and destination
    sum += protocol;
    sum += static_cast<std::uint32_t>(total - 20);
    return Fold(Sum(ip + 20, total - 20, sum));
}

std::vector<std::uint32_t> MakeHosts()
{
    std::vector<std::uint32_t> hosts;
    for (std::uint32_t i = 0; i < 24; ++i) // 10.0.x.y
        hosts.push_back((10U << 24) | ((i / 8) << 8) | (10 + i % 8 * 7));
    for (std::uint32_t i = 0; i < 16; ++i) // 192.168.x.y
        hosts.push_back((192U << 24) | (168U << 16) | ((1 + i / 6) << 8) | (20 + i % 6 * 11));
    return hosts;
}

// With randomPorts, both ports of a flow are drawn from 1 to 65535 instead of a client port and a
// service port.
std::vector<Flow> MakeFlows(Random& rng, const std::vector<std::uint32_t>& hosts, bool randomPorts)
{
    std::vector<Flow> flows(320);
    const auto hostCount = static_cast<std::uint32_t>(hosts.size());
    for (Flow& f : flows) {
        const std::uint32_t i = rng.Between(0, hostCount - 1);
        std::uint32_t j = rng.Between(0, hostCount - 2);
        if (j >= i)
            ++j;
        f.a = hosts[i];
        f.b = hosts[j];
        const std::uint32_t pick = rng.Between(1, 100);
        if (pick <= 55)
            f.protocol = kTcp;
        else if (pick <= 83)
            f.protocol = kUdp;
        else if (pick <= 91)
            f.protocol = kIcmp;
        else if (pick <= 95)
            f.protocol = kIgmp;
        else
            f.protocol = kOtherProtocols[rng.Between(0, kOtherProtocols.size() - 1)];
        static constexpr std::array<std::uint16_t, 8> kServices{80, 443, 53, 22, 25, 123, 8080, 5060};
        f.portA = static_cast<std::uint16_t>(rng.Between(1024, 65535));
        f.portB = kServices[rng.Between(0, kServices.size() - 1)];
        if (randomPorts) {
            f.portA = static_cast<std::uint16_t>(rng.Between(1, 65535));
            f.portB = static_cast<std::uint16_t>(rng.Between(1, 65535));
        }
        f.seqA = static_cast<std::uint32_t>(rng.Next());
        f.seqB = static_cast<std::uint32_t>(rng.Next());
        f.icmpId = static_cast<std::uint16_t>(rng.Between(1, 65535));
    }
    return flows;
}

// A size mix like real traffic: many small datagrams, a band of full-size ones, some in between.
std::size_t PickSize(Random& rng)
{
    const std::uint32_t pick = rng.Between(1, 100);
    if (pick <= 45)
        return rng.Between(kMinSize, 120);
    if (pick <= 70)
        return rng.Between(121, 1000);
    return rng.Between(1300, kMaxSize);
}

void FillPayload(Random& rng, std::uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        p[i] = static_cast<std::uint8_t>(rng.Next() >> 56);
}

// Builds one datagram of the flow into buf and returns its length. With randomPorts, every UDP
// datagram gets two new ports of 1 to 65535; TCP keeps its flow's ports, as a connection does.
std::size_t BuildDatagram(Random& rng, Flow& f, std::uint16_t id, bool randomPorts, std::uint8_t* buf)
{
    const bool forward = rng.Chance(55);
    if (randomPorts && f.protocol == kUdp) {
        f.portA = static_cast<std::uint16_t>(rng.Between(1, 65535));
        f.portB = static_cast<std::uint16_t>(rng.Between(1, 65535));
    }
    std::size_t size = PickSize(rng);
    std::uint32_t src = forward ? f.a : f.b;
    std::uint32_t dst = forward ? f.b : f.a;
    std::uint8_t ttl = 64;
    std::uint32_t flagsFragment = 0;

    std::memset(buf, 0, kMaxSize);
    std::uint8_t* t = buf + 20;
    switch (f.protocol) {
    case kTcp: {
        flagsFragment = 0x4000; // don't fragment
        std::uint32_t& seq = forward ? f.seqA : f.seqB;
        const std::uint32_t ack = forward ? f.seqB : f.seqA;
        std::uint8_t flags = 0x10; // ACK
        if (rng.Chance(2)) {
            flags = 0x02; // SYN
            size = kMinSize;
        } else if (rng.Chance(2)) {
            flags = 0x11; // FIN ACK
        } else if (size > kMinSize) {
            flags = 0x18; // PSH ACK
        }
        Put16(t, forward ? f.portA : f.portB);
        Put16(t + 2, forward ? f.portB : f.portA);
        Put32(t + 4, seq);
        Put32(t + 8, flags == 0x02 ? 0 : ack);
        t[12] = 0x50; // data offset 5 words
        t[13] = flags;
        Put16(t + 14, 64240);
        FillPayload(rng, t + 20, size - 40);
        seq += static_cast<std::uint32_t>(size - 40) + ((flags & 0x03) != 0 ? 1U : 0U);
        break;
    }
    case kUdp:
        Put16(t, forward ? f.portA : f.portB);
        Put16(t + 2, forward ? f.portB : f.portA);
        Put16(t + 4, static_cast<std::uint32_t>(size - 20));
        FillPayload(rng, t + 8, size - 28);
        break;
    case kIcmp:
        t[0] = forward ? 8 : 0; // echo request / reply
        Put16(t + 4, f.icmpId);
        Put16(t + 6, forward ? ++f.icmpSeq : f.icmpSeq);
        FillPayload(rng, t + 8, size - 28);
        Put16(t + 2, Fold(Sum(t, size - 20)));
        break;
    case kIgmp: {
        // IGMPv3 membership report to 224.0.0.22 with k group records, no sources.
        const std::uint32_t records = rng.Between(2, 40);
        size = 28 + 8 * records;
        dst = (224U << 24) | 22U;
        ttl = 1;
        t[0] = 0x22;
        Put16(t + 6, records);
        for (std::uint32_t r = 0; r < records; ++r) {
            std::uint8_t* g = t + 8 + 8 * r;
            g[0] = static_cast<std::uint8_t>(rng.Between(1, 4)); // record type
            Put32(g + 4, (239U << 24) | (1U << 16) | rng.Between(1, 250));
        }
        Put16(t + 2, Fold(Sum(t, size - 20)));
        break;
    }
    default:
        FillPayload(rng, t, size - 20);
        break;
    }

    buf[0] = 0x45;
    Put16(buf + 2, static_cast<std::uint32_t>(size));
    Put16(buf + 4, id);
    Put16(buf + 6, flagsFragment);
    buf[8] = ttl;
    buf[9] = f.protocol;
    Put32(buf + 12, src);
    Put32(buf + 16, dst);
    Put16(buf + 10, Fold(Sum(buf, 20)));
    if (f.protocol == kTcp)
        Put16(t + 16, TransportChecksum(buf, size, kTcp));
    if (f.protocol == kUdp) {
        const std::uint16_t c = TransportChecksum(buf, size, kUdp);
        Put16(t + 6, c == 0 ? 0xffffU : c);
    }
    return size;
}

bool ParseCount(std::string_view text, std::uint64_t& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t count = 0;
    std::uint64_t seed = 20031221;
    // --random-ports: the same mix with ports that name no service (see MakeFlows, BuildDatagram).
    bool randomPorts = false;
    if (argc > 1 && std::string_view(argv[1]) == "--random-ports") {
        randomPorts = true;
        --argc;
        ++argv;
    }
    if (argc < 3 || argc > 4 || !ParseCount(argv[2], count) || count > 50'000'000 ||
        (argc == 4 && !ParseCount(argv[3], seed))) {
        std::fprintf(stderr, "usage: gen_capture [--random-ports] OUT.pcap COUNT [SEED]   (COUNT at most 50000000)\n");
        return 2;
    }

    pcap_t* dead = pcap_open_dead(DLT_RAW, 65535);
    pcap_dumper_t* out = dead ? pcap_dump_open(dead, argv[1]) : nullptr;
    if (!out) {
        std::fprintf(stderr, "gen_capture: cannot write %s: %s\n", argv[1], dead ? pcap_geterr(dead) : "");
        if (dead)
            pcap_close(dead);
        return 2;
    }

    Random rng(seed);
    const std::vector<std::uint32_t> hosts = MakeHosts();
    std::vector<Flow> flows = MakeFlows(rng, hosts, randomPorts);
    std::array<std::uint8_t, kMaxSize> buf{};
    // Fixed start time, 14 November 2023 22:13:20 UTC; about 20 microseconds between datagrams.
    std::uint64_t micros = 1'700'000'000ULL * 1'000'000ULL;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Squaring skews the choice so that a few flows carry most of the traffic.
        const std::uint64_t r = rng.Next() >> 40;
        const std::uint64_t skewed = (r * r) >> 24;
        Flow& f = flows[static_cast<std::size_t>(skewed * flows.size() >> 24)];
        const std::size_t len = BuildDatagram(rng, f, static_cast<std::uint16_t>(i), randomPorts, buf.data());
        micros += rng.Between(1, 39);
        pcap_pkthdr hdr{};
        hdr.ts.tv_sec = static_cast<time_t>(micros / 1'000'000);
        hdr.ts.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
        hdr.caplen = hdr.len = static_cast<bpf_u_int32>(len);
        pcap_dump(reinterpret_cast<u_char*>(out), &hdr, buf.data());
    }
    const bool ok = pcap_dump_flush(out) == 0;
    pcap_dump_close(out);
    pcap_close(dead);
    if (!ok) {
        std::fprintf(stderr, "gen_capture: writing %s failed\n", argv[1]);
        return 1;
    }
    return 0;
}
