// Opens an AF_PACKET socket bound to one interface, with a hand-built locked filter and a TPACKET_V3 receive ring.
#include "platform/CaptureSocket.h"

#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/CaptureFilter.h"
#include "platform/LocalAddresses.h"
#include "platform/PacketRingGeometry.h"

namespace {

std::string ErrnoText(int error)
{
    return std::system_category().message(error);
}

bool IsPermissionError(int error)
{
    return error == EPERM || error == EACCES;
}

CaptureOpenResult Failure(int fd, std::string error)
{
    if (fd >= 0)
        ::close(fd);
    return {-1, std::move(error)};
}

std::string InterfaceName(int interfaceIndex)
{
    char name[IF_NAMESIZE] = {};
    return ::if_indextoname(static_cast<unsigned>(interfaceIndex), name) ? std::string(name)
                                                                        : "interface " + std::to_string(interfaceIndex);
}

}  // namespace

CaptureOpenResult OpenCaptureSocket(const CaptureRequest& request)
{
    if (std::optional<std::string> mismatch = RequestMismatch(LocalIPv4Addresses(), request))
        return Failure(-1, *mismatch);
    const std::optional<std::vector<sock_filter>> filter =
        PacketSocketFilterProgram(request.receiveMode, request.socketProtocol);
    if (!filter)
        return Failure(-1, "no capture filter for this receive mode and protocol");
    const std::string name = InterfaceName(request.interfaceIndex);

    // Protocol 0: nothing is delivered until the filter is attached and the socket is bound.
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int e = errno;
        return Failure(-1, IsPermissionError(e) ? kCapturePermissionError : "cannot open a packet socket: " + ErrnoText(e));
    }

    sock_fprog program{static_cast<unsigned short>(filter->size()), const_cast<sock_filter*>(filter->data())};
    if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        return Failure(fd, "cannot attach the capture filter: " + ErrnoText(errno));
    // Nobody may detach or replace the filter later, not even this process.
    const int lock = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_LOCK_FILTER, &lock, sizeof lock) != 0)
        return Failure(fd, "cannot lock the capture filter: " + ErrnoText(errno));

    const int version = TPACKET_V3;
    if (::setsockopt(fd, SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0)
        return Failure(fd, "cannot use TPACKET_V3 on the capture socket: " + ErrnoText(errno));
    tpacket_req3 ring{};
    ring.tp_block_size = kRingBlockBytes;
    ring.tp_block_nr = kRingBlockCount;
    ring.tp_frame_size = kRingFrameBytes;
    ring.tp_frame_nr = kRingBlockBytes / kRingFrameBytes * kRingBlockCount;
    ring.tp_retire_blk_tov = kRingBlockTimeoutMs;
    if (::setsockopt(fd, SOL_PACKET, PACKET_RX_RING, &ring, sizeof ring) != 0)
        return Failure(fd, "cannot set up the capture ring: " + ErrnoText(errno));

    // ETH_P_ALL, not ETH_P_IP: only taps of every protocol see outgoing frames too.
    sockaddr_ll bound{};
    bound.sll_family = AF_PACKET;
    bound.sll_protocol = htons(ETH_P_ALL);
    bound.sll_ifindex = request.interfaceIndex;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
        const int e = errno;
        return Failure(fd, IsPermissionError(e) ? kCapturePermissionError : "cannot bind to " + name + ": " + ErrnoText(e));
    }
    int pending = 0;
    socklen_t pendingLength = sizeof pending;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &pendingLength) == 0 && pending != 0)
        return Failure(fd, "cannot capture on " + name + ": " + ErrnoText(pending));

    // Promiscuous and all-multicast memberships need CAP_NET_RAW only (for the socket itself).
    packet_mreq membership{};
    membership.mr_ifindex = request.interfaceIndex;
    membership.mr_type =
        static_cast<unsigned short>(request.receiveMode == kReceiveAll ? PACKET_MR_PROMISC : PACKET_MR_ALLMULTI);
    if (::setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
        const int e = errno;
        return Failure(fd, IsPermissionError(e) ? kCapturePermissionError
                                                : "cannot switch " + name + " to receive all: " + ErrnoText(e));
    }
    return {fd, {}};
}
