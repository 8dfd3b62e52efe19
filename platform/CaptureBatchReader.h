// Walks the records of one channel message received from the capture helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/CaptureChannelFormat.h"

struct ChannelDatagram {
    const unsigned char* data = nullptr;
    std::size_t length = 0;
    std::size_t originalLength = 0;
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
};

class CaptureBatchReader {
public:
    // Takes a received message (kept by the caller while its records are read); false when it is
    // not a well-formed message, whose records are then not read.
    bool Load(const unsigned char* message, std::size_t size);
    ChannelKind Kind() const { return m_header.kind; }
    std::uint64_t Dropped() const { return m_header.dropped; }
    // The text of a status message.
    std::string Text() const;
    // The next record of a batch, or nothing at its end.
    std::optional<ChannelDatagram> Next();
    bool AtEnd() const { return m_left == 0; }

private:
    ChannelHeader m_header{};
    const unsigned char* m_message = nullptr;
    std::size_t m_size = 0;
    std::size_t m_offset = 0;
    std::uint32_t m_left = 0;
};
