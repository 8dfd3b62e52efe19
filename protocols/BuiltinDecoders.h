// The built-in decoders for ICMP, IGMP, TCP and UDP: "Other" and detail texts, and the port texts.
#pragma once

#include "parser_api/Datagram.h"

class CPacket;

// The transport header starts after the IPv4 header (header-length field x 4). A datagram with a
// header length below 20 bytes or past the datagram's end, or a later fragment, has none: both
// texts say so and no port texts are set.

// Type and code (the first two bytes of the transport header) into the "Other" and detail texts.
void DecodeIcmp(CPacket& packet, Datagram datagram);
// As DecodeIcmp.
void DecodeIgmp(CPacket& packet, Datagram datagram);
// Source and destination ports (transport bytes 0-1 and 2-3) into the port texts and both texts.
void DecodeTcp(CPacket& packet, Datagram datagram);
// As DecodeTcp.
void DecodeUdp(CPacket& packet, Datagram datagram);
// The decoder for the datagram's protocol number (1, 2, 6, 17); nothing for any other number.
void DecodeBuiltin(CPacket& packet, Datagram datagram);

// Whether the datagram was cut short by the capture (a capture file's record) before the end of
// the fields the decoders and the delivered plug-ins read: the IPv4 header with its options, then
// the transport header of ICMP, IGMP, UDP (8 bytes) or TCP (20 bytes).
bool TransportCutShort(const CPacket& packet, Datagram datagram);
// Replaces the texts of a datagram cut short by "Truncated (N of M bytes)", with the captured and
// the original length, and empties the port texts: no value is shown for bytes not captured.
void MarkTruncated(CPacket& packet);
