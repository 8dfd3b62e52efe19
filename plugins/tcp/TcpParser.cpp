// The TCP parser plug-in: ports, sequence and acknowledgement numbers after a 20-byte IPv4 header.
#include <cstdint>
#include <cstdio>

#include "ParserApi.h"

namespace {

std::uint32_t Read16(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}

std::uint32_t Read32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* datagram)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(datagram->buf);
    std::uint32_t sourcePort = Read16(bytes + 20);
    std::uint32_t destinationPort = Read16(bytes + 22);
    std::uint32_t sequence = Read32(bytes + 24);
    std::uint32_t acknowledgement = Read32(bytes + 28);
    char summary[160];
    char detail[160];
    std::snprintf(summary, sizeof summary, "Src. Port (%u)   Dst. Port (%u)   Seq. Num. (%u)   ACK Num. (%u)",
                  sourcePort, destinationPort, sequence, acknowledgement);
    std::snprintf(detail, sizeof detail,
                  "Source Port (%u)\tDestination Port (%u)\tSequential Number (%u)\tACK Number (%u)", sourcePort,
                  destinationPort, sequence, acknowledgement);
    return ParserResult{summary, {}, detail};
}
