// The Parser boundary between the program and its parser plug-ins: the datagram descriptor and the result record.
#pragma once

#include <cstdint>
#include <string>

// Describes one received datagram: len bytes from buf, which points at the IPv4 header of a
// 65,535-byte receive buffer that is zero beyond the received bytes. Plug-ins only read it. For a
// capture file's record that the capture cut short, len counts the captured bytes; the program
// keeps the length on the wire itself and shows no plug-in field of a datagram cut before the end
// of its transport header.
struct WSABUF {
    std::uint32_t len = 0;
    char* buf = nullptr;
};

// What Parser returns: the "Other" column text, an unused extra text and the log's detail line.
struct ParserResult {
    std::string summary;
    std::string extra;
    std::string detail;
};

// The size of the receive buffer every descriptor points into.
inline constexpr std::uint32_t kReceiveBufferSize = 65535;

// The one export of a plug-in, found by the exact name "Parser". Both sides are built with the
// same compiler and standard library, so the strings of the returned record can be destroyed by
// the program.
using ParserFunction = ParserResult (*)(const WSABUF* datagram);

#define HALVERN_PARSER_EXPORT extern "C" __attribute__((visibility("default")))
