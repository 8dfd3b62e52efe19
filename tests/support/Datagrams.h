// Builders of IPv4 datagrams and link-layer frames around them for capture fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

// An IPv4 datagram of totalLength bytes (at least 20): version 4, header length 5, the total
// length field set, the given protocol and dotted addresses, payload bytes counting up from 0.
std::string MakeIpv4(std::uint8_t protocol, const std::string& source, const std::string& destination,
                     std::size_t totalLength);
// An Ethernet frame carrying payload with the EtherType, after the given VLAN tag types (each
// followed by a tag with id 7).
std::string MakeEthernet(const std::string& payload, std::uint16_t etherType,
                         std::initializer_list<std::uint16_t> vlanTypes = {});
// Linux cooked v1 (16 bytes) and v2 (20 bytes) headers with the protocol, followed by payload.
std::string MakeSll(const std::string& payload, std::uint16_t protocol);
std::string MakeSll2(const std::string& payload, std::uint16_t protocol);
// A null/loopback frame: the 4-byte family in little (DLT_NULL written on x86) or big byte order.
std::string MakeNull(const std::string& payload, std::uint32_t family, bool bigEndian);
