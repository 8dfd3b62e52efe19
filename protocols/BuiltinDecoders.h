// The built-in decoders for ICMP, IGMP, TCP and UDP: "Other" and detail texts, and the port texts.
#pragma once

#include "ParserApi.h"

class CPacket;

// The transport header starts after the IPv4 header (header-length field x 4). A datagram with a
// header length below 20 bytes, or a later fragment, has none: both texts say so and no port
// texts are set.

// Type and code (the first two bytes of the transport header) into the "Other" and detail texts.
void DecodeIcmp(CPacket& packet, const WSABUF& datagram);
// As DecodeIcmp.
void DecodeIgmp(CPacket& packet, const WSABUF& datagram);
// Source and destination ports (transport bytes 0-1 and 2-3) into the port texts and both texts.
void DecodeTcp(CPacket& packet, const WSABUF& datagram);
// As DecodeTcp.
void DecodeUdp(CPacket& packet, const WSABUF& datagram);
// The decoder for the datagram's protocol number (1, 2, 6, 17); nothing for any other number.
void DecodeBuiltin(CPacket& packet, const WSABUF& datagram);
