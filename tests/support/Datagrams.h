// Builders of IPv4 datagrams and link-layer frames around them for capture fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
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

// PPP: the HDLC-like address and control bytes FF 03 when framed, then the protocol field, one
// byte when compressed (0x21 for IPv4) or two (0x0021).
std::string MakePpp(const std::string& payload, std::uint16_t protocol, bool framed, bool compressed = false);
// Cisco HDLC: address (0x0F unicast, 0x8F broadcast), control 0, then the EtherType.
std::string MakeCiscoHdlc(const std::string& payload, std::uint16_t etherType, std::uint8_t address = 0x0F);
// An 802.11 frame: frame control (type and subtype in the first byte, flags in the second), the
// rest of the MAC header for those flags, then an LLC/SNAP header with the EtherType and payload.
std::string Make80211(const std::string& payload, std::uint16_t etherType, std::uint8_t control = 0x08,
                      std::uint8_t flags = 0x01);
// A radiotap header in front of an 802.11 frame: with a TSFT field when tsft, with the Flags field
// (data pad 0x20, FCS 0x10) when flags is set; with the data pad flag, the frame's payload after
// its macHeader bytes is moved to the next multiple of four.
std::string MakeRadiotap(const std::string& frame, bool tsft, std::optional<std::uint8_t> flags,
                         std::size_t macHeader = 24);
// A PPI header naming the link type of the frame after it.
std::string MakePpi(const std::string& frame, std::uint32_t linkType);
// The 24-byte Solaris IPNET header with the address family (2 IPv4, 26 IPv6).
std::string MakeIpnet(const std::string& payload, std::uint8_t family);
// Linux NFLOG: family, version 0, resource id, a packet-header attribute, then the payload
// attribute (type 9); attribute lengths and types in this host's byte order.
std::string MakeNflog(const std::string& payload, std::uint8_t family);
