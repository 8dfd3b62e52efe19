// The type-and-code decoder shared by the ICMP and IGMP plug-ins (header only: they link nothing else).
#pragma once

#include <cstdio>

#include "ParserApi.h"

// Type and code are the two bytes after a 20-byte IPv4 header.
inline ParserResult ParseTypeAndCode(const WSABUF* datagram)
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
