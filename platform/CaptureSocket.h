// Opens the capture socket of one interface: the single privileged step of capturing, done in the capture helper.
#pragma once

#include <cstdint>
#include <string>

#include "platform/CaptureRequest.h"

// Receive modes: every datagram (interface promiscuous), datagrams to multicast addresses, IGMP to them.
inline constexpr std::uint32_t kReceiveAll = 0x98000001;
inline constexpr std::uint32_t kReceiveMulticast = 0x98000002;
inline constexpr std::uint32_t kReceiveIgmpMulticast = 0x98000003;

// The reason given when the capture helper may not open packet sockets.
inline constexpr const char* kCapturePermissionError = "capturing needs the CAP_NET_RAW capability";

struct CaptureOpenResult {
    int fd = -1;        // an AF_PACKET socket with a TPACKET_V3 receive ring; -1 on failure
    std::string error;  // one-line reason when fd is -1
};

// Opens a packet socket on the request's interface, refused unless that interface still has the
// request's address. It sees every IPv4 datagram in and out of the interface that the receive mode
// and a non-zero socket protocol ("ip proto N") let through, into a receive ring of
// PacketRingGeometry.h; its filter is locked. On failure no descriptor stays open.
CaptureOpenResult OpenCaptureSocket(const CaptureRequest& request);
