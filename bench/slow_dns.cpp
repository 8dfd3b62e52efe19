// A DNS server for the name benchmarks: answers every PTR question with a made-up name after a fixed delay, or never.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Pending {
    Clock::time_point due;
    std::vector<unsigned char> reply;
    sockaddr_in to{};
};

// The reply to a PTR question for "d.c.b.a.in-addr.arpa": "ha-b-c-d.bench.test"; nothing for any
// other question.
std::optional<std::vector<unsigned char>> Reply(const unsigned char* query, std::size_t size)
{
    if (size < 12 || ((query[4] << 8) | query[5]) != 1)
        return std::nullopt;
    std::vector<std::string> labels;
    std::size_t at = 12;
    while (at < size && query[at] != 0) {
        const std::size_t length = query[at];
        if (length > 63 || at + 1 + length > size)
            return std::nullopt;
        labels.emplace_back(reinterpret_cast<const char*>(query + at + 1), length);
        at += 1 + length;
    }
    if (at + 5 > size || ((query[at + 1] << 8) | query[at + 2]) != 12 || labels.size() != 6 || labels[4] != "in-addr")
        return std::nullopt;
    const std::string host = "h" + labels[3] + "-" + labels[2] + "-" + labels[1] + "-" + labels[0];
    std::vector<unsigned char> reply(query, query + at + 5);
    reply[2] = static_cast<unsigned char>(0x80 | (query[2] & 0x01));
    reply[3] = 0x80;
    reply[6] = 0;
    reply[7] = 1;
    for (std::size_t i = 8; i < 12; ++i)
        reply[i] = 0;
    std::vector<unsigned char> target;
    for (const std::string_view label : {std::string_view(host), std::string_view("bench"), std::string_view("test")}) {
        target.push_back(static_cast<unsigned char>(label.size()));
        target.insert(target.end(), label.begin(), label.end());
    }
    target.push_back(0);
    const unsigned char record[] = {0xC0, 0x0C, 0, 12, 0, 1, 0, 0, 0, 60,
                                    static_cast<unsigned char>(target.size() >> 8),
                                    static_cast<unsigned char>(target.size() & 0xFF)};
    reply.insert(reply.end(), std::begin(record), std::end(record));
    reply.insert(reply.end(), target.begin(), target.end());
    return reply;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: slow_dns ADDRESS PORT DELAY_MS|never\n"
                             "  answers PTR questions after DELAY_MS (or never) until SIGINT or SIGTERM;\n"
                             "  then prints received: and answered: counts\n");
        return 2;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    unsigned port = 0;
    const std::string_view portText(argv[2]);
    if (inet_pton(AF_INET, argv[1], &address.sin_addr) != 1 ||
        std::from_chars(portText.data(), portText.data() + portText.size(), port).ec != std::errc() || port > 65535) {
        std::fprintf(stderr, "slow_dns: bad address or port\n");
        return 2;
    }
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const std::string_view delayText(argv[3]);
    const bool never = delayText == "never";
    unsigned delayMs = 0;
    if (!never && std::from_chars(delayText.data(), delayText.data() + delayText.size(), delayMs).ec != std::errc()) {
        std::fprintf(stderr, "slow_dns: bad delay\n");
        return 2;
    }

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (signals < 0 || fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "slow_dns: cannot listen: %s\n", std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "slow_dns: listening\n");

    std::uint64_t received = 0;
    std::uint64_t answered = 0;
    std::deque<Pending> pending;  // in due order: every answer waits the same delay
    for (;;) {
        int wait = -1;
        if (!pending.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending.front().due - Clock::now());
            wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        pollfd watched[2] = {{fd, POLLIN, 0}, {signals, POLLIN, 0}};
        if (poll(watched, 2, wait) < 0 && errno != EINTR)
            break;
        if (watched[1].revents != 0)
            break;
        if (watched[0].revents != 0) {
            unsigned char query[1500];
            Pending item;
            socklen_t length = sizeof item.to;
            const ssize_t got =
                recvfrom(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&item.to), &length);
            if (got > 0) {
                ++received;
                if (auto reply = Reply(query, static_cast<std::size_t>(got)); reply && !never) {
                    item.reply = std::move(*reply);
                    item.due = Clock::now() + std::chrono::milliseconds(delayMs);
                    pending.push_back(std::move(item));
                }
            }
        }
        while (!pending.empty() && pending.front().due <= Clock::now()) {
            const Pending& item = pending.front();
            if (sendto(fd, item.reply.data(), item.reply.size(), 0, reinterpret_cast<const sockaddr*>(&item.to),
                       sizeof item.to) > 0)
                ++answered;
            pending.pop_front();
        }
    }
    std::printf("received: %llu\nanswered: %llu\n", static_cast<unsigned long long>(received),
                static_cast<unsigned long long>(answered));
    return 0;
}
