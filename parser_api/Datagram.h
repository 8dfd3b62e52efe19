// Datagram: a read-only view of one datagram's bytes, and its one conversion to the plug-ins' WSABUF.
#pragma once

#include <cstdint>
#include <string_view>

#include "parser_api/ParserApi.h"

// Size bytes from Data(), which the view never writes or owns: the receive buffer, a capture
// file's record or a copy. Valid as long as the bytes it was made from. A datagram is at most
// 65,535 bytes, so its size fits the 32-bit length every datagram carries.
class Datagram {
public:
    constexpr Datagram() = default;
    constexpr Datagram(const unsigned char* data, std::uint32_t size) : m_data(data), m_size(data ? size : 0) {}
    Datagram(const char* data, std::uint32_t size) : Datagram(reinterpret_cast<const unsigned char*>(data), size) {}
    // The bytes of a string or a copy kept in one.
    explicit Datagram(std::string_view bytes) : Datagram(bytes.data(), static_cast<std::uint32_t>(bytes.size())) {}
    // The bytes a plug-in's descriptor describes (only ever made more const); a null buf has none.
    Datagram(const WSABUF& descriptor) : Datagram(descriptor.buf, descriptor.len) {}

    const unsigned char* Data() const { return m_data; }
    std::uint32_t Size() const { return m_size; }
    // The same bytes as characters, for text searches, hex dumps and copies into strings.
    std::string_view Chars() const { return {reinterpret_cast<const char*>(m_data), m_size}; }

private:
    const unsigned char* m_data = nullptr;
    std::uint32_t m_size = 0;
};

// The descriptor a plug-in's Parser takes. Its buf is not const only because the plug-in ABI
// says char*; plug-ins read it and never write through it.
inline WSABUF ToDescriptor(Datagram datagram)
{
    WSABUF descriptor;
    descriptor.len = datagram.Size();
    descriptor.buf = const_cast<char*>(datagram.Chars().data());
    return descriptor;
}
