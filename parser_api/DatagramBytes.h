// Bounded reads of a datagram's bytes and where its transport header lies, for decoders and plug-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "parser_api/Datagram.h"

// The byte at position, or 0 past the received length. The receive buffer is zero there anyway;
// checking the length keeps a shorter buffer from being read past its end.
inline std::uint32_t DatagramByte(Datagram datagram, std::size_t position)
{
    if (position >= datagram.Size())
        return 0;
    return datagram.Data()[position];
}

// A big-endian 16-bit number at position.
inline std::uint32_t DatagramRead16(Datagram datagram, std::size_t position)
{
    return DatagramByte(datagram, position) << 8 | DatagramByte(datagram, position + 1);
}

// A big-endian 32-bit number at position.
inline std::uint32_t DatagramRead32(Datagram datagram, std::size_t position)
{
    return DatagramRead16(datagram, position) << 16 | DatagramRead16(datagram, position + 2);
}

// The IP protocol number: byte 9 of the IPv4 header.
inline int DatagramProtocol(Datagram datagram)
{
    return static_cast<int>(DatagramByte(datagram, 9));
}

// Where the transport header of a datagram begins, or why it has none.
struct TransportPlace {
    enum class Kind {
        Header,           // the transport header begins at offset
        BadHeaderLength,  // the header-length field gives fewer than 20 bytes, or more than the datagram holds
        Fragment          // a later fragment: its bytes continue another datagram's payload
    };
    Kind kind = Kind::Header;
    std::size_t offset = 0;             // the IPv4 header's length in bytes (IHL x 4)
    std::uint32_t fragmentOffset = 0;   // in bytes, for a fragment
};

inline TransportPlace LocateTransport(Datagram datagram)
{
    TransportPlace place;
    place.offset = (DatagramByte(datagram, 0) & 0x0fU) * 4U;
    if (place.offset < 20 || place.offset > datagram.Size()) {
        place.kind = TransportPlace::Kind::BadHeaderLength;
        return place;
    }
    place.fragmentOffset = (DatagramRead16(datagram, 6) & 0x1fffU) * 8U;
    if (place.fragmentOffset != 0)
        place.kind = TransportPlace::Kind::Fragment;
    return place;
}

// The text that stands for the transport fields of a datagram without a transport header
// ("Bad header length (N)", "Fragment (offset N)"), written into text; false for a datagram
// whose transport header is there.
inline bool NoTransportText(const TransportPlace& place, char* text, std::size_t size)
{
    switch (place.kind) {
    case TransportPlace::Kind::BadHeaderLength:
        std::snprintf(text, size, "Bad header length (%zu)", place.offset);
        return true;
    case TransportPlace::Kind::Fragment:
        std::snprintf(text, size, "Fragment (offset %u)", static_cast<unsigned>(place.fragmentOffset));
        return true;
    case TransportPlace::Kind::Header:
        break;
    }
    return false;
}
