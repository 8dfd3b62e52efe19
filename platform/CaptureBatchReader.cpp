// Checks a channel message's bounds once per record, so a short or malformed message ends the batch.
#include "platform/CaptureBatchReader.h"

#include <cstring>

// Walks a message in place: Load() takes the header and a batch's record count, then each Next()
// returns a view into the caller's buffer and moves on. A record that would run past the message's
// end sets the remaining count to zero. AtEnd() is then true and later calls return nothing.
bool CaptureBatchReader::Load(const unsigned char* message, std::size_t size)
{
    m_left = 0;
    m_message = message;
    m_size = size;
    m_offset = sizeof(ChannelHeader);
    if (size < sizeof(ChannelHeader))
        return false;
    std::memcpy(&m_header, message, sizeof m_header);
    switch (m_header.kind) {
    case ChannelKind::Batch:
        m_left = m_header.count;
        return true;
    case ChannelKind::Ready:
    case ChannelKind::Refused:
    case ChannelKind::Ended:
        return true;
    }
    return false;
}

std::string CaptureBatchReader::Text() const
{
    if (m_size <= sizeof(ChannelHeader))
        return {};
    return std::string(reinterpret_cast<const char*>(m_message) + sizeof(ChannelHeader), m_size - sizeof(ChannelHeader));
}

std::optional<ChannelDatagram> CaptureBatchReader::Next()
{
    if (m_left == 0 || m_offset + sizeof(ChannelRecord) > m_size) {
        m_left = 0;
        return std::nullopt;
    }
    ChannelRecord record;
    std::memcpy(&record, m_message + m_offset, sizeof record);
    const std::size_t start = m_offset + sizeof record;
    if (record.length > kChannelMaxRecordBytes || start + record.length > m_size) {
        m_left = 0;
        return std::nullopt;
    }
    // Five data bytes move the offset on by 8. It may pass the message's end here, which the next
    // call's first test catches.
    m_offset = start + ChannelPadded(record.length);
    --m_left;
    return ChannelDatagram{m_message + start, record.length, record.originalLength, record.seconds, record.nanoseconds};
}
