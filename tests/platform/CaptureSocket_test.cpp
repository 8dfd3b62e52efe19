// Live capture through the capture helper across a veth pair: address list, refusals, receive modes, protocol filter, bursts, Interrupt.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/CaptureHelperClient.h"
#include "platform/CaptureRequest.h"
#include "platform/CaptureSocket.h"
#include "platform/LiveCaptureSource.h"
#include "platform/LocalAddresses.h"
#include "tests/support/NetnsTest.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/support/Traffic.h"

namespace {

using Side = Netns::Side;
using namespace std::chrono_literals;

// Fields of a captured datagram.
int ProtocolOf(const std::string& d)
{
    return d.size() > 9 ? static_cast<unsigned char>(d[9]) : -1;
}

std::string AddressAt(const std::string& d, std::size_t offset)
{
    if (d.size() < offset + 4)
        return {};
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, d.data() + offset, text, sizeof text);
    return text;
}

bool IsMulticast(const std::string& dotted)
{
    const int first = std::stoi(dotted);
    return first >= 224 && first <= 239;
}

// Receives on its own thread until stopped, keeping every datagram.
// A UDP socket bound to address:port with room for a burst, or -1; made in the calling thread's namespace.
int BoundUdpSocket(const std::string& address, std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    const int bufferBytes = 4 << 20;
    if (fd < 0 || ::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
        (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bufferBytes, sizeof bufferBytes) != 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes) != 0) ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Receives up to count datagrams from fd, waiting at most 20 seconds for each; how many came.
int ReceiveDatagrams(int fd, int count)
{
    int received = 0;
    char buffer[2048];
    while (received < count) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 20000) != 1 || ::recv(fd, buffer, sizeof buffer, 0) < 0)
            break;
        ++received;
    }
    return received;
}

class Collector {
public:
    explicit Collector(LiveCaptureSource& source) : m_source(source), m_thread([this] { Loop(); }) {}
    ~Collector() { Stop(); }

    // Waits (generously) until the datagrams so far satisfy done.
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return done(m_datagrams) || m_ended; }) && done(m_datagrams);
    }
    std::vector<std::string> Datagrams()
    {
        std::lock_guard lock(m_mutex);
        return m_datagrams;
    }
    // For each datagram: whether it came with a read from the kernel of its own.
    std::vector<bool> Fresh()
    {
        std::lock_guard lock(m_mutex);
        return m_fresh;
    }
    // Interrupts the source and joins; the receive must have ended quietly.
    ReceiveResult Stop()
    {
        if (m_thread.joinable()) {
            m_source.Interrupt();
            m_thread.join();
        }
        return m_end;
    }

private:
    void Loop()
    {
        std::vector<unsigned char> buffer(65535);
        for (;;) {
            ReceiveResult result = m_source.Receive(buffer.data(), buffer.size());
            std::lock_guard lock(m_mutex);
            if (result.status != ReceiveResult::Status::Datagram) {
                m_end = result;
                m_ended = true;
                m_changed.notify_all();
                return;
            }
            m_datagrams.emplace_back(reinterpret_cast<const char*>(buffer.data()), result.bytes);
            m_fresh.push_back(result.fresh);
            m_changed.notify_all();
        }
    }

    LiveCaptureSource& m_source;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_datagrams;
    std::vector<bool> m_fresh;
    bool m_ended = false;
    ReceiveResult m_end;
    std::thread m_thread;
};

class CaptureSocketTest : public NetnsTest {
protected:
    // Starts the capture helper on A's veth address inside A.
    std::unique_ptr<LiveCaptureSource> OpenOnA(std::uint32_t mode, int protocol) const
    {
        const int index = IndexOfA();
        EXPECT_GE(index, 0);
        CaptureHelperStart started;
        Ns().Run(Side::A, [&] {
            const CaptureRequestResult resolved = ResolveCaptureRequest(LocalIPv4Addresses(), index, mode, protocol);
            ASSERT_TRUE(resolved.request) << resolved.error;
            started = StartCaptureHelper(std::string(HALVERN_BIN_DIR) + "/halvern-capture-helper", *resolved.request);
        });
        EXPECT_TRUE(started.source) << started.error;
        EXPECT_EQ(started.error, "");
        return std::move(started.source);
    }

    void FromB(const std::function<void()>& work) const { Ns().Run(Side::B, work); }
};

}  // namespace

TEST_F(CaptureSocketTest, AddressListShowsTheNamespaceAddresses)
{
    Ns().Run(Side::A, [&] {
        const auto list = LocalIPv4Addresses();
        ASSERT_EQ(list.size(), 2u);  // lo and the veth end, in the order the kernel lists them
        const auto veth = std::find_if(list.begin(), list.end(),
                                       [&](const LocalAddress& a) { return a.interfaceName == Ns().InterfaceName(Side::A); });
        ASSERT_NE(veth, list.end());
        EXPECT_EQ(veth->address, Ns().AddressValue(Side::A));
        EXPECT_EQ(veth->netmask, htonl(0xfffffffc));
        EXPECT_EQ(veth->interfaceIndex, static_cast<int>(::if_nametoindex(veth->interfaceName.c_str())));
        const auto lo = std::find_if(list.begin(), list.end(), [](const LocalAddress& a) { return a.interfaceName == "lo"; });
        ASSERT_NE(lo, list.end());
        EXPECT_EQ(lo->address, htonl(0x7f000001));
        EXPECT_EQ(lo->netmask, htonl(0xff000000));
    });
}

TEST_F(CaptureSocketTest, RequestsOutsideTheListModesOrProtocolsAreRefused)
{
    Ns().Run(Side::A, [&] {
        const auto list = LocalIPv4Addresses();
        const int count = static_cast<int>(list.size());
        struct Case {
            int index;
            std::uint32_t mode;
            int protocol;
            std::string error;
        };
        const Case cases[] = {
            {-1, kReceiveAll, 0, "interface index -1 has no IPv4 address"},
            {count, kReceiveAll, 0, "interface index " + std::to_string(count) + " has no IPv4 address"},
            {count + 7, kReceiveAll, 0, "interface index " + std::to_string(count + 7) + " has no IPv4 address"},
            {0, 0x98000004, 0, "unknown receive mode 0x98000004"},
            {0, 0, 0, "unknown receive mode 0x00000000"},
            {0, kReceiveAll, 256, "socket protocol 256 is not an IP protocol number"},
            {0, kReceiveAll, -1, "socket protocol -1 is not an IP protocol number"},
        };
        for (const Case& c : cases) {
            const CaptureRequestResult resolved = ResolveCaptureRequest(list, c.index, c.mode, c.protocol);
            EXPECT_FALSE(resolved.request) << c.error;
            EXPECT_EQ(resolved.error, c.error);
        }
        const CaptureRequestResult good = ResolveCaptureRequest(list, 0, kReceiveIgmpMulticast, 255);
        ASSERT_TRUE(good.request) << good.error;
        EXPECT_EQ(good.request->interfaceIndex, list[0].interfaceIndex);
        EXPECT_EQ(good.request->address, list[0].address);
        // What the helper is given parses back to the same request.
        const auto parsed = ParseRequestArguments(RequestArguments(*good.request));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->interfaceIndex, good.request->interfaceIndex);
        EXPECT_EQ(parsed->address, good.request->address);
        EXPECT_EQ(parsed->receiveMode, kReceiveIgmpMulticast);
        EXPECT_EQ(parsed->socketProtocol, 255);
        for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
                 {"0", "10.0.0.1", "2550136833", "0"},
                 {"2", "10.0.0", "2550136833", "0"},
                 {"2", "10.0.0.1", "1", "0"},
                 {"2", "10.0.0.1", "2550136833", "256"},
                 {"2", "10.0.0.1", "2550136833"},
                 {"2x", "10.0.0.1", "2550136833", "0"}})
            EXPECT_FALSE(ParseRequestArguments(bad)) << bad[0] << " " << bad[1];
    });
}

// No address at all names what is missing and where to look, whatever the index.
TEST(CaptureRequest, NoAddressAtAllIsSaidInWords)
{
    for (int index : {0, 3, -1}) {
        const CaptureRequestResult resolved = ResolveCaptureRequest({}, index, kReceiveAll, 0);
        EXPECT_FALSE(resolved.request);
        EXPECT_EQ(resolved.error, "no network interface with an IPv4 address is up; see --list-interfaces");
    }
}

TEST_F(CaptureSocketTest, MissingCapabilityIsNamed)
{
    const int index = IndexOfA();
    ASSERT_GE(index, 0);
    // Capabilities belong to each thread: only this namespace thread gives CAP_NET_RAW up.
    Ns().Run(Side::A, [&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
        data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
        ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
        const std::size_t before = OpenDescriptorCount();
        const CaptureRequestResult resolved = ResolveCaptureRequest(LocalIPv4Addresses(), index, kReceiveAll, 0);
        ASSERT_TRUE(resolved.request);
        const CaptureOpenResult opened = OpenCaptureSocket(*resolved.request);
        EXPECT_EQ(opened.fd, -1);
        EXPECT_EQ(opened.error, "capturing needs the CAP_NET_RAW capability");
        EXPECT_EQ(OpenDescriptorCount(), before);
    });
}

TEST_F(CaptureSocketTest, SeesUdpTcpAndIcmpBothWays)
{
    auto source = OpenOnA(kReceiveAll, 0);
    ASSERT_TRUE(source);
    Collector collector(*source);
    std::unique_ptr<TcpListener> listener;
    Ns().Run(Side::A, [&] { listener = std::make_unique<TcpListener>(A()); });
    ASSERT_TRUE(listener->Ok());
    FromB([&] {
        EXPECT_TRUE(SendUdp(A(), 5555, "hello"));
        EXPECT_TRUE(ConnectTcp(A(), listener->Port(), "tcp data"));
        EXPECT_TRUE(SendIcmpEcho(A(), 0x4856, 1));
    });
    auto has = [&](const std::vector<std::string>& all, int protocol, const std::string& from, const std::string& to) {
        return std::any_of(all.begin(), all.end(), [&](const std::string& d) {
            return ProtocolOf(d) == protocol && AddressAt(d, 12) == from && AddressAt(d, 16) == to;
        });
    };
    EXPECT_TRUE(collector.WaitFor([&](const auto& all) {
        return has(all, 17, B(), A()) && has(all, 6, B(), A()) && has(all, 6, A(), B()) && has(all, 1, B(), A()) &&
               has(all, 1, A(), B());  // the echo reply leaves A: outgoing datagrams are seen too
    }));
    EXPECT_EQ(collector.Stop().status, ReceiveResult::Status::Interrupted);

    const auto all = collector.Datagrams();
    const auto udp = std::find_if(all.begin(), all.end(), [](const std::string& d) { return ProtocolOf(d) == 17; });
    ASSERT_NE(udp, all.end());
    EXPECT_EQ(udp->size(), 20u + 8u + 5u);
    EXPECT_EQ(udp->substr(28), "hello");
    for (const std::string& d : all)
        EXPECT_EQ(static_cast<unsigned char>(d[0]) >> 4, 4) << "only IPv4 from its header on";
}

// Sends one Ethernet frame with the IPv4 EtherType out of the named interface, to everyone.
bool SendEthernetFrame(const std::string& interfaceName, const std::string& payload)
{
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (fd < 0)
        return false;
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_IP);
    to.sll_ifindex = static_cast<int>(::if_nametoindex(interfaceName.c_str()));
    to.sll_halen = 6;
    std::fill(std::begin(to.sll_addr), std::begin(to.sll_addr) + 6, 0xff);
    const ssize_t sent = ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
    return sent == static_cast<ssize_t>(payload.size());
}

// Every receive mode's filter starts with "ip", which on raw IPv4 tests the version field: a
// datagram of another version under the IPv4 EtherType never reaches the source.
TEST_F(CaptureSocketTest, DatagramsOfAnotherVersionNeverArrive)
{
    auto source = OpenOnA(kReceiveAll, 0);
    ASSERT_TRUE(source);
    Collector collector(*source);
    // A version-6 header under the IPv4 EtherType, then an ordinary datagram.
    std::string notFour(40, '\0');
    notFour[0] = '\x65';
    FromB([&] {
        EXPECT_TRUE(SendEthernetFrame(Ns().InterfaceName(Side::B), notFour));
        EXPECT_TRUE(SendUdp(A(), 5557, "after"));
    });
    EXPECT_TRUE(collector.WaitFor([&](const auto& all) {
        return std::any_of(all.begin(), all.end(), [](const std::string& d) { return ProtocolOf(d) == 17; });
    }));
    collector.Stop();
    for (const std::string& d : collector.Datagrams())
        EXPECT_EQ(static_cast<unsigned char>(d[0]) >> 4, 4);
}

TEST_F(CaptureSocketTest, AQueuedBurstArrivesWholeInOrderWithExactLengths)
{
    auto source = OpenOnA(kReceiveAll, 17);
    ASSERT_TRUE(source);
    // Sent before anyone receives, so the socket holds them all and they are taken in batches;
    // long and short payloads alternate, so bytes of a longer one must not show in a shorter one.
    constexpr int kCount = 200;
    auto payload = [](int i) { return std::string(i % 2 == 0 ? 1200 + i : 3 + i % 7, static_cast<char>('a' + i % 26)); };
    // A listener in A: once it has them all, so has the capture socket, which sees each datagram
    // before UDP delivers it. Sending alone is not enough: on a busy machine the veth hands them
    // to A later, and a receive that started meanwhile would take them one at a time. They go in
    // groups of 25, each one received before the next is sent: a burst of all 200 at once can
    // overflow the veth's queue while A's side is slow to drain it, and those never arrive.
    int listener = -1;
    Ns().Run(Side::A, [&] { listener = BoundUdpSocket(A(), 5560); });
    ASSERT_GE(listener, 0);
    constexpr int kGroup = 25;
    int received = 0;
    for (int first = 0; first < kCount; first += kGroup) {
        FromB([&] {
            for (int i = first; i < first + kGroup; ++i)
                EXPECT_TRUE(SendUdp(A(), 5560, payload(i)));
        });
        received += ReceiveDatagrams(listener, kGroup);
    }
    EXPECT_EQ(received, kCount);
    ::close(listener);
    Collector collector(*source);
    EXPECT_TRUE(collector.WaitFor([&](const auto& all) { return all.size() >= static_cast<std::size_t>(kCount); }));
    collector.Stop();
    const auto all = collector.Datagrams();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(all[static_cast<std::size_t>(i)].size(), 28 + payload(i).size()) << i;
        EXPECT_EQ(all[static_cast<std::size_t>(i)].substr(28), payload(i)) << i;
    }
    const auto fresh = collector.Fresh();
    EXPECT_TRUE(fresh.front()) << "the first came with a read of its own";
    EXPECT_GT(std::count(fresh.begin(), fresh.end(), false), 0) << "the others came in batches";
}

TEST_F(CaptureSocketTest, ProtocolFilterLetsOnlyThatProtocolThrough)
{
    auto source = OpenOnA(kReceiveAll, 17);
    ASSERT_TRUE(source);
    Collector collector(*source);
    FromB([&] {
        EXPECT_TRUE(SendIcmpEcho(A(), 0x4856, 2));
        EXPECT_TRUE(SendUdp(A(), 5556, "after the echo"));
    });
    // The echo and its reply pass the interface before the UDP datagram does.
    EXPECT_TRUE(collector.WaitFor([&](const auto& all) {
        return std::any_of(all.begin(), all.end(), [&](const std::string& d) { return AddressAt(d, 12) == B(); });
    }));
    collector.Stop();
    const auto all = collector.Datagrams();
    EXPECT_FALSE(all.empty());
    for (const std::string& d : all)
        EXPECT_EQ(ProtocolOf(d), 17) << AddressAt(d, 12) << " -> " << AddressAt(d, 16);
}

TEST_F(CaptureSocketTest, MulticastModeSeesOnlyMulticastDestinations)
{
    auto source = OpenOnA(kReceiveMulticast, 0);
    ASSERT_TRUE(source);
    Collector collector(*source);
    FromB([&] {
        EXPECT_TRUE(SendUdp(A(), 5557, "unicast"));
        EXPECT_TRUE(SendIcmpEcho(A(), 0x4856, 3));
        EXPECT_TRUE(SendUdpMulticast("239.1.2.3", B(), 5558, "multicast"));
    });
    EXPECT_TRUE(collector.WaitFor([&](const auto& all) {
        return std::any_of(all.begin(), all.end(),
                           [](const std::string& d) { return AddressAt(d, 16) == "239.1.2.3" && ProtocolOf(d) == 17; });
    }));
    collector.Stop();
    for (const std::string& d : collector.Datagrams())
        EXPECT_TRUE(IsMulticast(AddressAt(d, 16))) << AddressAt(d, 16);
}

// "Capture Only IGMP Packets" (the page pairs the mode with protocol 2): every IGMP datagram, the
// reports to groups and a query a router sends to this host's own address alike, and nothing else.
TEST_F(CaptureSocketTest, IgmpModeSeesEveryIgmpDatagramAndNothingElse)
{
    for (const int protocol : {0, 2}) {
        SCOPED_TRACE("socket protocol " + std::to_string(protocol));
        auto source = OpenOnA(kReceiveIgmpMulticast, protocol);
        ASSERT_TRUE(source);
        Collector collector(*source);
        int member = -1;
        const std::string group = protocol == 0 ? "239.1.2.5" : "239.1.2.6";
        FromB([&] {
            EXPECT_TRUE(SendUdpMulticast("239.1.2.4", B(), 5559, "multicast udp"));
            EXPECT_TRUE(SendUdp(A(), 5557, "unicast udp"));
            member = JoinMulticastGroup(group, B());  // the kernel reports the membership with IGMP
            EXPECT_GE(member, 0);
            EXPECT_TRUE(SendIgmpQuery(A()));
        });
        const auto sawReport = [&](const std::vector<std::string>& all) {
            return std::any_of(all.begin(), all.end(), [&](const std::string& d) {
                return ProtocolOf(d) == 2 && AddressAt(d, 12) == B() && IsMulticast(AddressAt(d, 16));
            });
        };
        const auto sawQuery = [&](const std::vector<std::string>& all) {
            return std::any_of(all.begin(), all.end(), [&](const std::string& d) {
                return ProtocolOf(d) == 2 && AddressAt(d, 16) == A();
            });
        };
        EXPECT_TRUE(collector.WaitFor(sawReport)) << "the membership report to the group";
        EXPECT_TRUE(collector.WaitFor(sawQuery)) << "the query sent to A's own address";
        collector.Stop();
        if (member >= 0)
            ::close(member);
        for (const std::string& d : collector.Datagrams())
            EXPECT_EQ(ProtocolOf(d), 2) << AddressAt(d, 12) << " -> " << AddressAt(d, 16);
    }
}

TEST_F(CaptureSocketTest, InterruptWakesABlockedReceive)
{
    auto source = OpenOnA(kReceiveAll, 200);  // nothing of protocol 200 ever arrives
    ASSERT_TRUE(source);
    std::promise<ReceiveResult> received;
    std::future<ReceiveResult> result = received.get_future();
    std::thread receiver([&] {
        unsigned char buffer[64];
        received.set_value(source->Receive(buffer, sizeof buffer));
    });
    EXPECT_EQ(result.wait_for(200ms), std::future_status::timeout) << "Receive must block while nothing arrives";
    source->Interrupt();
    const bool woke = result.wait_for(30s) == std::future_status::ready;
    if (!woke) {
        ADD_FAILURE() << "Interrupt did not wake the receive";
        std::abort();  // a blocked thread cannot be joined
    }
    receiver.join();
    EXPECT_EQ(result.get().status, ReceiveResult::Status::Interrupted);
    unsigned char buffer[64];
    EXPECT_EQ(source->Receive(buffer, sizeof buffer).status, ReceiveResult::Status::Interrupted);
    EXPECT_EQ(source->Dropped(), 0u);
}
