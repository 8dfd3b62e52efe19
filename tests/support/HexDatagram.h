// A datagram written as hex pairs, in a zeroed 65,535-byte receive buffer, for golden tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "parser_api/Datagram.h"

class HexDatagram {
public:
    // hex: byte values as two hex digits each, separated by blanks ("45 00 00 14").
    explicit HexDatagram(const std::string& hex);

    Datagram View() const { return {m_bytes.data(), static_cast<std::uint32_t>(m_length)}; }
    // The datagram's bytes alone.
    std::string Bytes() const { return m_bytes.substr(0, m_length); }

private:
    std::string m_bytes;
    std::size_t m_length = 0;
};
