// The headless run: captures at once and prints rows until the replay ends, the count or a signal.
#pragma once

#include <memory>

#include "app/CommandLine.h"

class CaptureFileWriter;
class PacketStore;

class HeadlessRun {
public:
    // writer, when set, receives every listed datagram (--write).
    explicit HeadlessRun(PacketStore& temp, std::shared_ptr<CaptureFileWriter> writer = {})
        : m_temp(temp), m_writer(std::move(writer))
    {
    }
    // Returns the exit status: 0 normal end (also when the reader of standard output went away),
    // 1 the capture could not start, 2 an unreadable file, or a capture file or standard output
    // that could not be written.
    int Run(const CommandLine& options);

private:
    PacketStore& m_temp;
    std::shared_ptr<CaptureFileWriter> m_writer;
};
