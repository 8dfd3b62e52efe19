// The capture helper keeps the packet socket, forwards without rights, refuses a stale interface, and lives exactly as long as its program.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/CaptureHelperClient.h"
#include "platform/CaptureRequest.h"
#include "platform/CaptureSocket.h"
#include "tests/support/NetnsTest.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/support/PacketSockets.h"
#include "tests/support/ProcessMaps.h"
#include "tests/support/Traffic.h"

namespace {

using Side = Netns::Side;
using namespace std::chrono_literals;

const std::string kHelper = std::string(HALVERN_BIN_DIR) + "/halvern-capture-helper";

// Receives until a datagram from `from` arrives or the time is up; whether one came.
bool ReceiveFrom(LiveCaptureSource& source, const std::string& from, std::chrono::seconds limit = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<unsigned char> buffer(65535);
    in_addr wanted{};
    ::inet_pton(AF_INET, from.c_str(), &wanted);
    while (std::chrono::steady_clock::now() < deadline) {
        if (source.WouldWait()) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        const ReceiveResult result = source.Receive(buffer.data(), buffer.size());
        if (result.status != ReceiveResult::Status::Datagram)
            return false;
        if (result.bytes >= 20 && std::memcmp(buffer.data() + 12, &wanted, 4) == 0)
            return true;
    }
    return false;
}

// A UDP datagram (IPv4 header with its checksum, UDP without one) as a raw sender would forge it.
std::vector<unsigned char> ForgedUdpDatagram(std::uint32_t from, std::uint32_t to, std::uint16_t port,
                                             const std::string& text)
{
    std::vector<unsigned char> d(28 + text.size(), 0);
    d[0] = 0x45;
    d[2] = static_cast<unsigned char>(d.size() >> 8);
    d[3] = static_cast<unsigned char>(d.size());
    d[8] = 64;
    d[9] = 17;
    std::memcpy(&d[12], &from, 4);
    std::memcpy(&d[16], &to, 4);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        sum += static_cast<std::uint32_t>(d[i] << 8 | d[i + 1]);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    d[10] = static_cast<unsigned char>(~sum >> 8);
    d[11] = static_cast<unsigned char>(~sum);
    d[20] = 0x30;  // source port 12345
    d[21] = 0x39;
    d[22] = static_cast<unsigned char>(port >> 8);
    d[23] = static_cast<unsigned char>(port);
    d[24] = static_cast<unsigned char>((8 + text.size()) >> 8);
    d[25] = static_cast<unsigned char>(8 + text.size());
    std::memcpy(&d[28], text.data(), text.size());
    return d;
}

bool Gone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

class CaptureHelperTest : public NetnsTest {
protected:
    CaptureRequest RequestForA(std::uint32_t mode = kReceiveAll, int protocol = 0) const
    {
        const int index = IndexOfA();
        CaptureRequest request;
        Ns().Run(Side::A, [&] {
            const CaptureRequestResult resolved = ResolveCaptureRequest(LocalIPv4Addresses(), index, mode, protocol);
            ASSERT_TRUE(resolved.request) << resolved.error;
            request = *resolved.request;
        });
        return request;
    }
    CaptureHelperStart StartInA(const CaptureRequest& request) const
    {
        CaptureHelperStart started;
        Ns().Run(Side::A, [&] { started = StartCaptureHelper(kHelper, request); });
        return started;
    }
    // Sends UDP datagrams from B to A every 20 ms until the flag drops.
    std::thread Trickle(std::atomic<bool>& sending, std::uint16_t port = 9) const
    {
        return Ns().Spawn(Side::B, [this, &sending, port] {
            for (int i = 0; i < 1500 && sending; ++i) {
                SendUdp(A(), port, "trickle");
                std::this_thread::sleep_for(20ms);
            }
        });
    }
};

}  // namespace

TEST_F(CaptureHelperTest, TheHelperKeepsThePacketSocketAndForwardsWithoutAnyRight)
{
    CaptureHelperStart started = StartInA(RequestForA());
    ASSERT_TRUE(started.source) << started.error;
    std::atomic<bool> sending{true};
    std::thread sender = Trickle(sending);
    EXPECT_TRUE(ReceiveFrom(*started.source, B()));

    const pid_t helper = started.source->HelperPid();
    std::set<unsigned long> packetSockets;
    Ns().Run(Side::A, [&] { packetSockets = PacketSocketInodes(); });
    // The helper's socket is in A's packet table, among the helper's descriptors, and not among ours.
    std::set<unsigned long> helperHolds;
    for (unsigned long inode : SocketInodesOf(helper))
        if (packetSockets.count(inode))
            helperHolds.insert(inode);
    EXPECT_EQ(helperHolds.size(), 1u);
    for (unsigned long inode : SocketInodesOf(::getpid()))
        EXPECT_EQ(packetSockets.count(inode), 0u) << "this process holds packet socket " << inode;

    const auto status = ProcessStatusOf(helper);
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb", "CapBnd"})
        EXPECT_EQ(status.at(set), "0000000000000000") << set;
    EXPECT_EQ(status.at("NoNewPrivs"), "1");
    // Started by root, it forwards as nobody: without capabilities root would still own root's files.
    EXPECT_EQ(status.at("Uid").rfind("65534\t65534\t65534", 0), 0u) << status.at("Uid");
    EXPECT_EQ(status.at("Groups"), "");
    // It inherited nothing but the channel and /dev/null as its standard descriptors.
    std::size_t descriptors = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(helper) + "/fd"))
        ++descriptors;
    EXPECT_EQ(descriptors, 5u) << "0-2, the channel and the packet socket";
    // The privileged process loads no filter compiler and none of the libraries that come with it.
    EXPECT_TRUE(HasMapped(helper, "libc.so"));
    for (const char* library : {"libpcap", "libdbus", "libsystemd", "libgcrypt", "libQt", "libcares"})
        EXPECT_FALSE(HasMapped(helper, library)) << library;
    sending = false;
    sender.join();

    started.source.reset();  // closing the channel ends the helper, which is reaped
    EXPECT_TRUE(Gone(helper));
}

TEST_F(CaptureHelperTest, AHolderOfTheProgramsDescriptorsCannotSendOnTheCaptureInterface)
{
    CaptureHelperStart started = StartInA(RequestForA());
    ASSERT_TRUE(started.source) << started.error;
    int listener = -1;
    Ns().Run(Side::B, [&] {
        listener = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(5999);
        where.sin_addr.s_addr = Ns().AddressValue(Side::B);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    });
    // A forged UDP datagram A -> B:5999 that B would accept if any of our descriptors could send it.
    std::vector<unsigned char> frame = ForgedUdpDatagram(Ns().AddressValue(Side::A), Ns().AddressValue(Side::B), 5999, "forged");
    int tried = 0;
    Ns().Run(Side::A, [&] {
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_protocol = htons(ETH_P_IP);
        to.sll_ifindex = static_cast<int>(::if_nametoindex(Ns().InterfaceName(Side::A).c_str()));
        to.sll_halen = 6;
        std::fill(std::begin(to.sll_addr), std::begin(to.sll_addr) + 6, 0xff);
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            const int fd = std::stoi(entry.path().filename().string());
            ++tried;
            // The channel takes the bytes (a connected unix socket ignores the address): they go to
            // the helper, never to the interface.
            [[maybe_unused]] const ssize_t sent = ::sendto(fd, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                                           reinterpret_cast<sockaddr*>(&to), sizeof to);
            int domain = 0;
            socklen_t size = sizeof domain;
            if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0) {
                EXPECT_NE(domain, AF_PACKET) << "descriptor " << fd;
            }
        }
    });
    EXPECT_GT(tried, 3);
    pollfd ready{listener, POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 500), 0) << "B received the forged datagram";
    ::close(listener);
    // The helper took what reached it over the channel as the end, not as something to send.
    std::vector<unsigned char> buffer(2048);
    ReceiveResult result;
    do {
        result = started.source->Receive(buffer.data(), buffer.size());
    } while (result.status == ReceiveResult::Status::Datagram);
    EXPECT_EQ(result.message, "the capture helper ended (exit status 0); start the capture again");
}

TEST_F(CaptureHelperTest, TheHelperRefusesAnInterfaceIndexAndAddressThatNoLongerMatch)
{
    const CaptureRequest good = RequestForA();
    CaptureRequest otherAddress = good;
    otherAddress.address = htonl(ntohl(good.address) + 1);
    CaptureRequest otherInterface = good;
    otherInterface.interfaceIndex = static_cast<int>(good.interfaceIndex + 100);
    const std::size_t before = OpenDescriptorCount();
    for (const CaptureRequest& stale : {otherAddress, otherInterface}) {
        CaptureHelperStart started = StartInA(stale);
        EXPECT_FALSE(started.source);
        EXPECT_EQ(started.error, "interface " + std::to_string(stale.interfaceIndex) + " no longer has the address " +
                                     DottedAddress(stale.address));
    }
    // The interface's address changes after the program chose it.
    Ns().Run(Side::A, [&] {
        const std::string name = Ns().InterfaceName(Side::A);
        ASSERT_EQ(std::system(("ip addr flush dev " + name + " && ip addr add 10.214.0.1/30 dev " + name).c_str()), 0);
    });
    CaptureHelperStart started = StartInA(good);
    EXPECT_FALSE(started.source);
    EXPECT_EQ(started.error, "interface " + std::to_string(good.interfaceIndex) + " no longer has the address " + A());
    EXPECT_EQ(OpenDescriptorCount(), before);
    EXPECT_TRUE(ChildrenOf(::getpid()).empty()) << "every refusing helper was reaped";
}

TEST_F(CaptureHelperTest, TheHelpersDeathEndsTheCaptureWithItsReasonAndAnotherCanStart)
{
    CaptureHelperStart started = StartInA(RequestForA());
    ASSERT_TRUE(started.source) << started.error;
    ASSERT_EQ(::kill(started.source->HelperPid(), SIGKILL), 0);
    std::vector<unsigned char> buffer(2048);
    ReceiveResult result;
    do {
        result = started.source->Receive(buffer.data(), buffer.size());
    } while (result.status == ReceiveResult::Status::Datagram);
    EXPECT_EQ(result.status, ReceiveResult::Status::Error);
    EXPECT_EQ(result.message, "the capture helper ended (killed by signal 9); start the capture again");
    started.source.reset();

    CaptureHelperStart again = StartInA(RequestForA());
    ASSERT_TRUE(again.source) << again.error;
    std::atomic<bool> sending{true};
    std::thread sender = Trickle(sending);
    EXPECT_TRUE(ReceiveFrom(*again.source, B()));
    sending = false;
    sender.join();
}

TEST_F(CaptureHelperTest, TheHelperEndsWhenItsProgramDies)
{
    const CaptureRequest request = RequestForA();
    // Orphans of our children come to us, so the helper can be waited for once its program is gone.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    pid_t program = -1;
    Ns().Run(Side::A, [&] {
        program = ::fork();
        if (program == 0) {
            CaptureHelperStart started = StartCaptureHelper(kHelper, request);
            const pid_t helper = started.source ? started.source->HelperPid() : -1;
            [[maybe_unused]] ssize_t written = ::write(report[1], &helper, sizeof helper);
            ::pause();  // killed here, without closing anything itself
            ::_exit(0);
        }
    });
    ::close(report[1]);
    pid_t helper = -1;
    ASSERT_EQ(::read(report[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
    ::close(report[0]);
    ASSERT_GT(helper, 0);
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 500 && ended == 0; ++i) {
        ended = ::waitpid(helper, &status, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(10ms);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(ended, helper) << "the helper outlived its program";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(CaptureHelperTest, StartFailuresSayWhy)
{
    const CaptureRequest request = RequestForA();
    EXPECT_EQ(StartCaptureHelper("/nonexistent/helper", request).error.find("cannot start the capture helper"), 0u);
    EXPECT_EQ(StartCaptureHelper("", request).error,
              "the capture helper halvern-capture-helper is not installed beside the program");
    // A helper that this user may not run (for root: one without any execute bit) means no right to capture.
    const std::filesystem::path locked = std::filesystem::temp_directory_path() /
                                         ("hv-locked-helper-" + std::to_string(::getpid()));
    std::filesystem::copy_file(kHelper, locked, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(locked, std::filesystem::perms(0640));
    EXPECT_EQ(StartCaptureHelper(locked.string(), request).error,
              "capturing needs the CAP_NET_RAW capability: this user may not run " + locked.string());
    std::filesystem::remove(locked);
}

TEST_F(CaptureHelperTest, TheKernelsDropsReachTheProgram)
{
    CaptureHelperStart started = StartInA(RequestForA());
    ASSERT_TRUE(started.source) << started.error;
    const pid_t helper = started.source->HelperPid();
    // A stopped helper lets the ring fill: every block is handed over after a few milliseconds even
    // when nearly empty, so a few hundred datagrams, spread out, use up all of them.
    ASSERT_EQ(::kill(helper, SIGSTOP), 0);
    Ns().Run(Side::B, [&] {
        for (int i = 0; i < 400; ++i) {
            SendUdp(A(), 9, "fills the ring");
            std::this_thread::sleep_for(2ms);
        }
    });
    ASSERT_EQ(::kill(helper, SIGCONT), 0);
    std::vector<unsigned char> buffer(2048);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::size_t received = 0;
    while (started.source->Dropped() == 0 && std::chrono::steady_clock::now() < deadline) {
        if (started.source->WouldWait()) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        ASSERT_EQ(started.source->Receive(buffer.data(), buffer.size()).status, ReceiveResult::Status::Datagram);
        ++received;
    }
    EXPECT_GT(started.source->Dropped(), 0u);
    EXPECT_GT(received, 0u);
    EXPECT_LT(started.source->Dropped(), 800u);  // the datagrams and at most as many port-unreachable replies
}
