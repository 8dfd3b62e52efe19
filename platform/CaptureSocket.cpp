// Opens an AF_PACKET socket bound to one interface, with a libpcap-compiled filter for the receive mode.
#include "platform/CaptureSocket.h"

#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/LocalAddresses.h"

namespace {

constexpr int kReceiveBufferBytes = 32 * 1024 * 1024;
constexpr int kFilterSnapLength = 65535;

std::string ErrnoText(int error)
{
    return std::system_category().message(error);
}

bool IsPermissionError(int error)
{
    return error == EPERM || error == EACCES;
}

std::string PermissionText()
{
    return kCapturePermissionError;
}

// The filter expression for raw IPv4 of a receive mode and socket protocol; nothing for an unknown mode.
std::optional<std::string> FilterExpression(std::uint32_t receiveMode, int socketProtocol)
{
    std::string expression;
    switch (receiveMode) {
    case kReceiveAll:
        expression = "ip";
        break;
    case kReceiveMulticast:
        expression = "ip and dst net 224.0.0.0/4";
        break;
    case kReceiveIgmpMulticast:
        // Every IGMP datagram: reports go to groups, but a querier may also ask one host at its own address.
        expression = "ip proto 2";
        break;
    default:
        return std::nullopt;
    }
    if (socketProtocol != 0 && expression != "ip proto " + std::to_string(socketProtocol))
        expression += " and ip proto " + std::to_string(socketProtocol);
    return expression;
}

// Compiles the expression for raw IPv4 and puts a check of the frame's protocol (IPv4) in front,
// since the socket sees every protocol of the interface.
std::optional<std::vector<sock_filter>> CompileFilter(const std::string& expression, std::string& error)
{
    pcap_t* dead = ::pcap_open_dead(DLT_RAW, kFilterSnapLength);
    if (dead == nullptr) {
        error = "cannot build the capture filter";
        return std::nullopt;
    }
    bpf_program program{};
    if (::pcap_compile(dead, &program, expression.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
        error = "cannot build the capture filter \"" + expression + "\": " + ::pcap_geterr(dead);
        ::pcap_close(dead);
        return std::nullopt;
    }
    std::vector<sock_filter> code = {
        {BPF_LD | BPF_H | BPF_ABS, 0, 0, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PROTOCOL)},
        {BPF_JMP | BPF_JEQ | BPF_K, 1, 0, ETH_P_IP},
        {BPF_RET | BPF_K, 0, 0, 0},
    };
    for (unsigned i = 0; i < program.bf_len; ++i) {
        const bpf_insn& insn = program.bf_insns[i];
        code.push_back({insn.code, insn.jt, insn.jf, insn.k});
    }
    ::pcap_freecode(&program);
    ::pcap_close(dead);
    return code;
}

CaptureOpenResult Failure(int fd, std::string error)
{
    if (fd >= 0)
        ::close(fd);
    return {-1, std::move(error)};
}

}  // namespace

CaptureOpenResult OpenCaptureSocket(int interfaceIndex, std::uint32_t receiveMode, int socketProtocol)
{
    const std::vector<LocalAddress> addresses = LocalIPv4Addresses();
    if (interfaceIndex < 0 || static_cast<std::size_t>(interfaceIndex) >= addresses.size())
        return Failure(-1, "interface index " + std::to_string(interfaceIndex) + " has no IPv4 address");
    const LocalAddress& local = addresses[static_cast<std::size_t>(interfaceIndex)];
    if (local.interfaceIndex <= 0)
        return Failure(-1, "interface " + local.interfaceName + " has no interface index");
    if (socketProtocol < 0 || socketProtocol > 255)
        return Failure(-1, "socket protocol " + std::to_string(socketProtocol) + " is not an IP protocol number");
    const std::optional<std::string> expression = FilterExpression(receiveMode, socketProtocol);
    if (!expression) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", receiveMode);
        return Failure(-1, std::string("unknown receive mode ") + text);
    }
    std::string error;
    const std::optional<std::vector<sock_filter>> filter = CompileFilter(*expression, error);
    if (!filter)
        return Failure(-1, error);

    // Protocol 0: nothing is delivered until the filter is attached and the socket is bound.
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int e = errno;
        return Failure(-1, IsPermissionError(e) ? PermissionText() : "cannot open a packet socket: " + ErrnoText(e));
    }

    sock_fprog program{static_cast<unsigned short>(filter->size()), const_cast<sock_filter*>(filter->data())};
    if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        return Failure(fd, "cannot attach the capture filter: " + ErrnoText(errno));

    // A large buffer absorbs bursts; beyond rmem_max only a privileged process may go.
    const int bufferBytes = kReceiveBufferBytes;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bufferBytes, sizeof bufferBytes) != 0)
        (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);

    // ETH_P_ALL, not ETH_P_IP: only taps of every protocol see outgoing frames too.
    sockaddr_ll bound{};
    bound.sll_family = AF_PACKET;
    bound.sll_protocol = htons(ETH_P_ALL);
    bound.sll_ifindex = local.interfaceIndex;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
        const int e = errno;
        return Failure(fd, IsPermissionError(e) ? PermissionText()
                                                : "cannot bind to " + local.interfaceName + ": " + ErrnoText(e));
    }
    int pending = 0;
    socklen_t pendingLength = sizeof pending;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &pendingLength) == 0 && pending != 0)
        return Failure(fd, "cannot capture on " + local.interfaceName + ": " + ErrnoText(pending));

    packet_mreq membership{};
    membership.mr_ifindex = local.interfaceIndex;
    membership.mr_type = static_cast<unsigned short>(receiveMode == kReceiveAll ? PACKET_MR_PROMISC : PACKET_MR_ALLMULTI);
    if (::setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
        const int e = errno;
        return Failure(fd, IsPermissionError(e) ? PermissionText()
                                                : "cannot switch " + local.interfaceName +
                                                      " to receive all: " + ErrnoText(e));
    }
    return {fd, {}};
}
