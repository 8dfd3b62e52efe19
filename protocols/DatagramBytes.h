// Reads of a datagram's bytes at fixed positions, as zero beyond the received length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ParserApi.h"

// The byte at position, or 0 past the received length. The receive buffer is zero there anyway;
// checking the length keeps a shorter buffer from being read past its end.
inline std::uint32_t DatagramByte(const WSABUF& datagram, std::size_t position)
{
    if (datagram.buf == nullptr || position >= datagram.len)
        return 0;
    return static_cast<unsigned char>(datagram.buf[position]);
}

// A big-endian 16-bit number at position.
inline std::uint32_t DatagramRead16(const WSABUF& datagram, std::size_t position)
{
    return DatagramByte(datagram, position) << 8 | DatagramByte(datagram, position + 1);
}

// The IP protocol number: byte 9 of the IPv4 header.
inline int DatagramProtocol(const WSABUF& datagram)
{
    return static_cast<int>(DatagramByte(datagram, 9));
}
