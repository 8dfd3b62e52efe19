// TestDatagram: builds the receive buffer and its descriptor for decoder and plug-in tests.
#include "tests/support/TestDatagram.h"

#include <stdexcept>

TestDatagram::TestDatagram(int protocol, std::uint32_t length) : m_bytes(kReceiveBufferSize, 0)
{
    m_bytes[0] = 0x45;
    m_bytes[9] = static_cast<char>(protocol);
    m_descriptor.len = length;
    m_descriptor.buf = m_bytes.data();
}

TestDatagram& TestDatagram::Set(std::size_t position, std::initializer_list<unsigned> bytes)
{
    if (position + bytes.size() > m_bytes.size())
        throw std::out_of_range("datagram byte position");
    for (unsigned byte : bytes)
        m_bytes[position++] = static_cast<char>(byte);
    return *this;
}
