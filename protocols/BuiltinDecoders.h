// The built-in decoders for ICMP, IGMP, TCP and UDP: "Other" and detail texts, and the port texts.
#pragma once

#include "ParserApi.h"

class CPacket;

// Type (byte 20) and code (byte 21) into the "Other" and detail texts.
void DecodeIcmp(CPacket& packet, const WSABUF& datagram);
// As DecodeIcmp.
void DecodeIgmp(CPacket& packet, const WSABUF& datagram);
// Source (bytes 20-21) and destination (bytes 22-23) ports into the port texts and both texts.
void DecodeTcp(CPacket& packet, const WSABUF& datagram);
// As DecodeTcp.
void DecodeUdp(CPacket& packet, const WSABUF& datagram);
// The decoder for the datagram's protocol number (1, 2, 6, 17); nothing for any other number.
void DecodeBuiltin(CPacket& packet, const WSABUF& datagram);
