// The type-and-code decoder shared by the ICMP and IGMP plug-ins (header only: they link nothing else).
#pragma once

#include <cstdint>

#include "parser_api/DatagramBytes.h"
#include "parser_api/ParserApi.h"
#include "plugins/common/ComposeText.h"

// Type and code are the first two bytes after the IPv4 header (its length field x 4). A datagram
// with a bad header length or a later fragment has neither: both texts give the reason.
inline ParserResult ParseTypeAndCode(const WSABUF* datagram)
{
    const TransportPlace place = LocateTransport(*datagram);
    char summary[64];
    if (NoTransportText(place, summary, sizeof summary))
        return ParserResult{summary, {}, summary};
    const std::uint32_t type = DatagramByte(*datagram, place.offset);
    const std::uint32_t code = DatagramByte(*datagram, place.offset + 1);
    return ParserResult{ComposeText("Type (", type, ")   Code (", code, ")"), {},
                        ComposeText("Type (", type, ")\tCode (", code, ")")};
}
