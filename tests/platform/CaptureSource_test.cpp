// A source that only copies datagrams still lends each one in place, zero beyond it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/CaptureSource.h"

namespace {

// Copies datagrams of the given lengths, each byte 0xAB, then ends.
class CopyingSource final : public CaptureSource {
public:
    explicit CopyingSource(std::vector<std::size_t> lengths) : m_lengths(std::move(lengths)) {}
    ReceiveResult Receive(unsigned char* buffer, std::size_t capacity) override
    {
        ReceiveResult result;
        // m_next stays at the end once it gets there, so each further call reports End again.
        if (m_next == m_lengths.size()) {
            result.status = ReceiveResult::Status::End;
            return result;
        }
        result.status = ReceiveResult::Status::Datagram;
        // A length above capacity is cut to it, so 300 into 256 bytes gives 256; the
        // post-increment uses up one length per call.
        result.bytes = std::min(m_lengths[m_next++], capacity);
        // Bytes from result.bytes on are left as they were, so the source itself never clears what
        // a longer datagram left behind.
        for (std::size_t i = 0; i < result.bytes; ++i)
            buffer[i] = 0xAB;
        return result;
    }
    void Interrupt() override {}

private:
    std::vector<std::size_t> m_lengths;
    std::size_t m_next = 0;
};

}  // namespace

TEST(CaptureSource, TheDefaultLendsTheBufferZeroBeyondEachDatagramAfterALongerOne)
{
    // The order matters: 300 overfills the 256 bytes, so the 20 after it would show old 0xAB from
    // byte 20 on if nothing cleared them. Length 0 must still arrive as a datagram.
    const std::vector<std::size_t> lengths{300, 20, 0, 64};
    CopyingSource source(lengths);
    ReceiveBuffer buffer(256);
    for (std::size_t n = 0; n < lengths.size(); ++n) {
        const unsigned char* data = nullptr;
        // CopyingSource does not override ReceiveInPlace, so the inherited version is what runs
        // here.
        const ReceiveResult result = source.ReceiveInPlace(data, buffer);
        ASSERT_EQ(result.status, ReceiveResult::Status::Datagram);
        ASSERT_EQ(result.bytes, std::min<std::size_t>(lengths[n], 256)) << "datagram " << n;
        ASSERT_NE(data, nullptr);
        for (std::size_t i = 0; i < buffer.Capacity(); ++i)
            ASSERT_EQ(data[i], i < result.bytes ? 0xAB : 0) << "datagram " << n << " byte " << i;
    }
    const unsigned char* data = nullptr;
    EXPECT_EQ(source.ReceiveInPlace(data, buffer).status, ReceiveResult::Status::End);
}
