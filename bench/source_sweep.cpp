// Sends one small UDP datagram from each of COUNT distinct source addresses (raw socket, needs root), for the name benchmarks.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

bool ParseNumber(std::string_view text, unsigned& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned count = 0;
    unsigned gapMicros = 0;
    in_addr destination{};
    if (argc != 4 || inet_pton(AF_INET, argv[1], &destination) != 1 || !ParseNumber(argv[2], count) ||
        !ParseNumber(argv[3], gapMicros) || count == 0 || count > 60000) {
        std::fprintf(stderr, "usage: source_sweep DESTINATION COUNT GAP_MICROSECONDS\n"
                             "  datagram i comes from 10.100.(i / 250).(i %% 250 + 1) to DESTINATION port 9;\n"
                             "  prints sent: and last: (CLOCK_REALTIME nanoseconds of the last send)\n");
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (fd < 0) {
        std::fprintf(stderr, "source_sweep: raw socket: %s\n", std::strerror(errno));
        return 1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = destination;
    unsigned sent = 0;
    timespec last{};
    for (unsigned i = 0; i < count; ++i) {
        unsigned char packet[sizeof(iphdr) + sizeof(udphdr) + 8] = {};
        auto* ip = reinterpret_cast<iphdr*>(packet);
        ip->version = 4;
        ip->ihl = 5;
        ip->ttl = 64;
        ip->protocol = IPPROTO_UDP;
        ip->tot_len = htons(sizeof packet);
        ip->saddr = htonl((10U << 24) | (100U << 16) | ((i / 250) << 8) | (i % 250 + 1));
        ip->daddr = destination.s_addr;  // the kernel fills in the id and the header checksum
        auto* udp = reinterpret_cast<udphdr*>(packet + sizeof(iphdr));
        udp->source = htons(40000);
        udp->dest = htons(9);
        udp->len = htons(sizeof(udphdr) + 8);
        if (sendto(fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
            static_cast<ssize_t>(sizeof packet))
            ++sent;
        clock_gettime(CLOCK_REALTIME, &last);
        if (gapMicros > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(gapMicros));
    }
    std::printf("sent: %u\nlast: %lld%09ld\n", sent, static_cast<long long>(last.tv_sec), last.tv_nsec);
    return sent == count ? 0 : 1;
}
