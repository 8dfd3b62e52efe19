// Collects datagrams into one channel message and sends it to the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/CaptureChannelFormat.h"

class CaptureBatchWriter {
public:
    CaptureBatchWriter();

    // Adds one datagram (at most kChannelMaxRecordBytes of it); false when the message has no room
    // left for it, so it must be sent first.
    bool Append(const unsigned char* data, std::size_t length, std::size_t originalLength, std::int64_t seconds,
                std::uint32_t nanoseconds);
    bool Empty() const { return m_count == 0; }
    // Sends the batch (even an empty one, to pass on a new drop count) and starts a new one; false
    // when the peer is gone.
    bool Send(int channel, std::uint64_t dropped);

    // Sends a Ready, Refused or Ended message with its text.
    static bool SendStatus(int channel, ChannelKind kind, const std::string& text = {});

private:
    std::vector<unsigned char> m_buffer;
    std::size_t m_used;
    std::uint32_t m_count = 0;
};
