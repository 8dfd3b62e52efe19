// Test traffic over plain UDP, TCP and raw ICMP sockets.
#include "tests/support/Traffic.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// Each sender opens its own short-lived IPv4 socket, gets the destination from SocketAddress,
// hands one message to the kernel and reports true only if the whole length was accepted, which
// does not prove that it arrived. FdGuard closes that socket on every way out. The raw ICMP and
// IGMP senders lay out their headers byte by byte in network order and put the result of Checksum
// in last. JoinMulticastGroup and TcpListener keep their descriptors open instead, because a
// membership or a listening port lasts only as long as its socket.
sockaddr_in SocketAddress(const std::string& dotted, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, dotted.c_str(), &address.sin_addr);
    return address;
}

// Closes a descriptor when the scope ends.
struct FdGuard {
    int fd;
    ~FdGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool SendTo(int fd, const void* bytes, std::size_t length, const sockaddr_in& to)
{
    return ::sendto(fd, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(length);
}

// Ones' complement sum over big-endian 16-bit words, as ICMP and IGMP use it; the checksum field
// must still be zero. The IGMP query 11 64 00 00 and four more zeros sums to 0x1164, so the result
// is 0xee9b.
std::uint16_t Checksum(const unsigned char* bytes, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (length % 2 != 0)
        sum += static_cast<std::uint32_t>(bytes[length - 1] << 8);
    // Adds the carries back into the low 16 bits. One pass may not do: 0x1ffff becomes 0x10000 and
    // only then 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

}  // namespace

bool SendUdp(const std::string& to, std::uint16_t port, const std::string& payload)
{
    FdGuard guard{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    return guard.fd >= 0 && SendTo(guard.fd, payload.data(), payload.size(), SocketAddress(to, port));
}

bool SendUdpMulticast(const std::string& group, const std::string& from, std::uint16_t port, const std::string& payload)
{
    FdGuard guard{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (guard.fd < 0)
        return false;
    // Names the outgoing interface by its own address; otherwise the routing table would choose
    // it.
    in_addr interface = SocketAddress(from, 0).sin_addr;
    if (::setsockopt(guard.fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) != 0)
        return false;
    return SendTo(guard.fd, payload.data(), payload.size(), SocketAddress(group, port));
}

bool SendIcmpEcho(const std::string& to, std::uint16_t identifier, std::uint16_t sequence)
{
    FdGuard guard{::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP)};
    if (guard.fd < 0)
        return false;
    unsigned char message[16] = {ICMP_ECHO, 0, 0, 0};
    message[4] = static_cast<unsigned char>(identifier >> 8);
    message[5] = static_cast<unsigned char>(identifier);
    message[6] = static_cast<unsigned char>(sequence >> 8);
    message[7] = static_cast<unsigned char>(sequence);
    std::memcpy(message + 8, "halvern!", 8);
    // Summed while bytes 2 and 3 are still zero and after all the others are set, since a later
    // change would make the sum wrong.
    const std::uint16_t sum = Checksum(message, sizeof message);
    message[2] = static_cast<unsigned char>(sum >> 8);
    message[3] = static_cast<unsigned char>(sum);
    return SendTo(guard.fd, message, sizeof message, SocketAddress(to, 0));
}

bool SendIgmpQuery(const std::string& to)
{
    FdGuard guard{::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_IGMP)};
    if (guard.fd < 0)
        return false;
    unsigned char message[8] = {0x11, 100, 0, 0, 0, 0, 0, 0};  // query, 10 s to answer, every group
    const std::uint16_t sum = Checksum(message, sizeof message);
    message[2] = static_cast<unsigned char>(sum >> 8);
    message[3] = static_cast<unsigned char>(sum);
    return SendTo(guard.fd, message, sizeof message, SocketAddress(to, 0));
}

int JoinMulticastGroup(const std::string& group, const std::string& on)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ip_mreq membership{};
    membership.imr_multiaddr = SocketAddress(group, 0).sin_addr;
    membership.imr_interface = SocketAddress(on, 0).sin_addr;
    if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TcpListener::TcpListener(const std::string& address)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    // Port 0 lets the kernel pick a free port; getsockname then overwrites bound with the one
    // chosen.
    sockaddr_in bound = SocketAddress(address, 0);
    socklen_t length = sizeof bound;
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 || ::listen(m_fd, 8) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        ::close(m_fd);
        // Makes Ok() false and keeps the destructor from closing the descriptor a second time.
        m_fd = -1;
        return;
    }
    m_port = ntohs(bound.sin_port);
}

TcpListener::~TcpListener()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ConnectTcp(const std::string& address, std::uint16_t port, const std::string& payload)
{
    FdGuard guard{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (guard.fd < 0)
        return false;
    const sockaddr_in to = SocketAddress(address, port);
    if (::connect(guard.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        return false;
    // MSG_NOSIGNAL turns a connection already closed by the peer into a false result instead of a
    // SIGPIPE that would end the process.
    return ::send(guard.fd, payload.data(), payload.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(payload.size());
}
