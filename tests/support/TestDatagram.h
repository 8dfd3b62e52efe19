// One datagram in a zeroed 65,535-byte receive buffer: its view as the receive thread passes it, and its plug-in descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "parser_api/Datagram.h"

class TestDatagram {
public:
    // An IPv4 header without options (0x45) carrying protocol, length bytes received.
    TestDatagram(int protocol, std::uint32_t length);

    // Writes bytes from position on; the buffer is large enough for any position below 65,535.
    TestDatagram& Set(std::size_t position, std::initializer_list<unsigned> bytes);
    Datagram View() const { return m_descriptor; }
    // The descriptor a plug-in's Parser takes.
    const WSABUF& Buffer() const { return m_descriptor; }

private:
    std::vector<char> m_bytes;
    WSABUF m_descriptor;
};
