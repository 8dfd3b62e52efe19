// Lays records into a message buffer and sends whole messages with one send each.
#include "platform/CaptureBatchWriter.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Packs records behind room kept for the header, which Send() fills in last, once the count is
// final. Append() leaves the batch unchanged when a record does not fit, so the caller can send
// and append it again. SendMessage() repeats a send interrupted by a signal and counts a partial
// one as failed.
bool SendMessage(int channel, const unsigned char* data, std::size_t size)
{
    for (;;) {
        const ssize_t sent = ::send(channel, data, size, MSG_NOSIGNAL);
        if (sent >= 0)
            return static_cast<std::size_t>(sent) == size;
        if (errno != EINTR)
            return false;
    }
}

}  // namespace

CaptureBatchWriter::CaptureBatchWriter() : m_buffer(kChannelMessageBytes), m_used(sizeof(ChannelHeader)) {}

bool CaptureBatchWriter::Append(const unsigned char* data, std::size_t length, std::size_t originalLength,
                                std::int64_t seconds, std::uint32_t nanoseconds)
{
    length = std::min(length, kChannelMaxRecordBytes);
    // A 61-byte datagram needs 24 + 64 = 88 bytes; the padding keeps the next record on a multiple
    // of 8.
    const std::size_t needed = sizeof(ChannelRecord) + ChannelPadded(length);
    if (m_used + needed > m_buffer.size())
        return false;
    ChannelRecord record{static_cast<std::uint32_t>(length),
                         static_cast<std::uint32_t>(std::max(length, originalLength)), seconds, nanoseconds, 0};
    std::memcpy(m_buffer.data() + m_used, &record, sizeof record);
    std::memcpy(m_buffer.data() + m_used + sizeof record, data, length);
    m_used += needed;
    ++m_count;
    return true;
}

bool CaptureBatchWriter::Send(int channel, std::uint64_t dropped)
{
    const ChannelHeader header{ChannelKind::Batch, m_count, dropped};
    std::memcpy(m_buffer.data(), &header, sizeof header);
    const bool sent = SendMessage(channel, m_buffer.data(), m_used);
    // The batch is emptied even when the send failed, so its records are not sent again.
    m_used = sizeof(ChannelHeader);
    m_count = 0;
    return sent;
}

bool CaptureBatchWriter::SendStatus(int channel, ChannelKind kind, const std::string& text)
{
    // Text beyond 1024 bytes is cut off.
    std::vector<unsigned char> message(sizeof(ChannelHeader) + std::min<std::size_t>(text.size(), 1024));
    const ChannelHeader header{kind, 0, 0};
    std::memcpy(message.data(), &header, sizeof header);
    std::memcpy(message.data() + sizeof header, text.data(), message.size() - sizeof header);
    return SendMessage(channel, message.data(), message.size());
}
