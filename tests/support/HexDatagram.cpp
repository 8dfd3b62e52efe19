// HexDatagram: hex pairs parsed into the receive buffer.
#include "tests/support/HexDatagram.h"

#include <sstream>

HexDatagram::HexDatagram(const std::string& hex) : m_bytes(kReceiveBufferSize, '\0')
{
    std::istringstream in(hex);
    std::string pair;
    while (in >> pair)
        m_bytes[m_length++] = static_cast<char>(std::stoi(pair, nullptr, 16));
}
