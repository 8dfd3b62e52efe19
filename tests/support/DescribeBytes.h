// DescribeBytes: a WSABUF over a string's bytes, as the temporary store takes them.
#pragma once

#include <cstdint>
#include <string>

#include "parser_api/ParserApi.h"

inline WSABUF DescribeBytes(const std::string& bytes)
{
    WSABUF datagram;
    datagram.len = static_cast<std::uint32_t>(bytes.size());
    datagram.buf = const_cast<char*>(bytes.data());  // the descriptor's type; nothing writes through it
    return datagram;
}
