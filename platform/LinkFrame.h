// Finds the IPv4 datagram inside a captured link-layer frame and strips link-layer padding from it.
#pragma once

#include <cstddef>
#include <optional>

struct DatagramSpan {
    std::size_t offset = 0;  // first byte of the IPv4 header within the frame
    std::size_t length = 0;  // bytes from there, padding removed
};

// The IPv4 datagram a frame of the pcap link type carries: raw IPv4 (DLT_RAW, 101, 228), Ethernet
// with any stack of VLAN tags, Linux cooked v1 and v2, and null/loopback (AF_INET in either byte
// order). Nothing for frames of other protocols or link types.
std::optional<DatagramSpan> Ipv4DatagramOf(int linkType, const unsigned char* frame, std::size_t length);

// The datagram's length without trailing link-layer padding: its total length field when that is
// a sound header length (at least 20) shorter than what arrived, else what arrived.
std::size_t WithoutPadding(const unsigned char* datagram, std::size_t length);
