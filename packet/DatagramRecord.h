// What processing one datagram sets: its row texts, port and detail texts, lengths and whether it is listed.
#pragma once

#include <cstdint>
#include <string>

struct DatagramRecord {
    // An address column's 32-bit address, and whether its text is still the dotted form of it.
    struct AddressKey {
        std::uint32_t address = 0;
        bool dotted = false;
    };

    bool m_accepted = true;
    std::string m_time;
    std::string m_protocol;
    std::string m_protocolNumber;
    std::string m_source;
    std::string m_sourcePort;
    std::string m_destination;
    std::string m_destinationPort;
    std::string m_other;
    std::string m_detail;
    AddressKey m_sourceKey;
    AddressKey m_destinationKey;
    // The bytes captured and the length on the wire; the datagram was cut short when the second is larger.
    std::uint32_t m_capturedLength = 0;
    std::uint32_t m_originalLength = 0;

    // Back to a new record's state; the strings keep their room for the next datagram.
    void Clear()
    {
        m_accepted = true;
        for (std::string* text : {&m_time, &m_protocol, &m_protocolNumber, &m_source, &m_sourcePort, &m_destination,
                                  &m_destinationPort, &m_other, &m_detail})
            text->clear();
        m_sourceKey = AddressKey{};
        m_destinationKey = AddressKey{};
        m_capturedLength = 0;
        m_originalLength = 0;
    }
};
