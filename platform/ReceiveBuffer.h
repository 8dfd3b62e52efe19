// A receive buffer kept zero beyond the datagram it holds, for sources that copy each datagram in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

class ReceiveBuffer {
public:
    // Zeroed once; afterwards only the bytes the last datagram used, so it stays zero beyond each one.
    explicit ReceiveBuffer(std::size_t capacity) : m_bytes(capacity, 0) {}

    std::size_t Capacity() const { return m_bytes.size(); }
    // The whole buffer for the next datagram, the last one's bytes zeroed again.
    unsigned char* Reuse()
    {
        std::memset(m_bytes.data(), 0, m_used);
        m_used = 0;
        return m_bytes.data();
    }
    // The datagram received into it took this many bytes (at most the capacity).
    void Hold(std::size_t bytes) { m_used = std::min(bytes, m_bytes.size()); }

private:
    std::vector<unsigned char> m_bytes;
    std::size_t m_used = 0;
};
