// The TCP parser plug-in: ports, sequence and acknowledgement numbers of the header after the IPv4 header.
#include <cstdint>

#include "parser_api/DatagramBytes.h"
#include "parser_api/ParserApi.h"
#include "plugins/common/ComposeText.h"

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* datagram)
{
    // The TCP header begins after the IPv4 header (its length field x 4); a datagram with a bad
    // header length or a later fragment has none, and both texts give the reason.
    const TransportPlace place = LocateTransport(*datagram);
    char summary[160];
    if (NoTransportText(place, summary, sizeof summary))
        return ParserResult{summary, {}, summary};
    const std::uint32_t sourcePort = DatagramRead16(*datagram, place.offset);
    const std::uint32_t destinationPort = DatagramRead16(*datagram, place.offset + 2);
    const std::uint32_t sequence = DatagramRead32(*datagram, place.offset + 4);
    const std::uint32_t acknowledgement = DatagramRead32(*datagram, place.offset + 8);
    return ParserResult{ComposeText("Src. Port (", sourcePort, ")   Dst. Port (", destinationPort, ")   Seq. Num. (",
                                    sequence, ")   ACK Num. (", acknowledgement, ")"),
                        {},
                        ComposeText("Source Port (", sourcePort, ")\tDestination Port (", destinationPort,
                                    ")\tSequential Number (", sequence, ")\tACK Number (", acknowledgement, ")")};
}
