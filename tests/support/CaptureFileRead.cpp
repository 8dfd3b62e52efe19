// ReadCaptureFile: opens the file and receives until anything but a datagram comes.
#include "tests/support/CaptureFileRead.h"

#include "platform/FileCaptureSource.h"

// Drains one capture file through FileCaptureSource with a single reused buffer, copying every
// datagram out before the next Receive overwrites it. The datagrams, times and fresh lists grow
// together, so one index fits all three.
CaptureFileRead ReadCaptureFile(const std::string& path, std::size_t capacity)
{
    CaptureFileRead read;
    FileCaptureOpenResult opened = FileCaptureSource::Open(path);
    if (!opened.source) {
        // Nothing was read, so last keeps its default and says nothing about the file.
        read.openError = opened.error;
        return read;
    }
    std::vector<unsigned char> buffer(capacity);
    for (;;) {
        ReceiveResult result = opened.source->Receive(buffer.data(), buffer.size());
        if (result.status != ReceiveResult::Status::Datagram) {
            read.last = result;
            return read;
        }
        read.datagrams.emplace_back(reinterpret_cast<const char*>(buffer.data()), result.bytes);
        read.times.push_back(result.when);
        read.fresh.push_back(result.fresh);
    }
}
