// The ICMP parser plug-in: type and code of the message that follows a 20-byte IPv4 header.
#include <cstdio>

#include "ParserApi.h"

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* datagram)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(datagram->buf);
    unsigned type = bytes[20];
    unsigned code = bytes[21];
    char summary[64];
    char detail[64];
    std::snprintf(summary, sizeof summary, "Type (%u)   Code (%u)", type, code);
    std::snprintf(detail, sizeof detail, "Type (%u)\tCode (%u)", type, code);
    return ParserResult{summary, {}, detail};
}
