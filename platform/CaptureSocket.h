// Opens the capture socket of one local address: the single privileged step of capturing.
#pragma once

#include <cstdint>
#include <string>

// Receive modes: every datagram (interface promiscuous), datagrams to multicast addresses, IGMP to them.
inline constexpr std::uint32_t kReceiveAll = 0x98000001;
inline constexpr std::uint32_t kReceiveMulticast = 0x98000002;
inline constexpr std::uint32_t kReceiveIgmpMulticast = 0x98000003;

// The reason given when this process may not open packet sockets; the capture helper may then.
inline constexpr const char* kCapturePermissionError = "capturing needs the CAP_NET_RAW capability";

struct CaptureOpenResult {
    int fd = -1;        // an AF_PACKET socket delivering IPv4 datagrams from their header; -1 on failure
    std::string error;  // one-line reason when fd is -1
};

// Opens a packet socket on the interface that owns entry interfaceIndex of LocalIPv4Addresses(),
// seeing every IPv4 datagram in and out of it that the receive mode and a non-zero socket
// protocol ("ip proto N") let through. On failure no descriptor stays open.
CaptureOpenResult OpenCaptureSocket(int interfaceIndex, std::uint32_t receiveMode, int socketProtocol);
