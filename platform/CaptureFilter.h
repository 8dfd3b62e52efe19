// The capture socket's BPF program for a receive mode and socket protocol, built by hand without libpcap.
#pragma once

#include <linux/filter.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a datagram accepted by the filter keeps: the whole datagram.
inline constexpr std::uint32_t kFilterSnapLength = 65535;

// The classic BPF program over a raw IPv4 datagram (offset 0 is its header) that accepts what the
// expression of the mode accepts, as libpcap compiles it for raw IPv4:
//   kReceiveAll            "ip"
//   kReceiveMulticast      "ip and dst net 224.0.0.0/4"
//   kReceiveIgmpMulticast  "ip proto 2 and dst net 224.0.0.0/4"
// each followed by " and ip proto N" for a socket protocol N other than 0. Accepted datagrams
// return kFilterSnapLength, others 0. Nothing for an unknown mode or a protocol outside 0..255.
std::optional<std::vector<sock_filter>> IPv4FilterProgram(std::uint32_t receiveMode, int socketProtocol);

// The expression above, for messages and for the check against libpcap.
std::optional<std::string> FilterExpression(std::uint32_t receiveMode, int socketProtocol);

// IPv4FilterProgram behind a check of the frame's protocol (ETH_P_IP, an ancillary load), for a
// packet socket that sees every protocol of the interface.
std::optional<std::vector<sock_filter>> PacketSocketFilterProgram(std::uint32_t receiveMode, int socketProtocol);
