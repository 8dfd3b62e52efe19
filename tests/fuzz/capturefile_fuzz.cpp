// Fuzz target of the capture-file reader used for replays: every record of arbitrary pcap or pcapng bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/FileCaptureSource.h"
#include "parser_api/ParserApi.h"

namespace {

[[noreturn]] void Fault(const char* what)
{
    std::fprintf(stderr, "capture file fuzz: %s\n", what);
    std::abort();
}

// The capture file lives in memory; the reader opens it by its /proc path like any other file.
class MemoryFile {
public:
    MemoryFile() : m_fd(::memfd_create("capture", MFD_CLOEXEC))
    {
        if (m_fd < 0)
            Fault("memfd_create failed");
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~MemoryFile() { ::close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void Replace(const std::uint8_t* data, std::size_t size)
    {
        if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, data, size, 0) != static_cast<ssize_t>(size))
            Fault("writing the memory file failed");
    }
    const std::string& Path() const { return m_path; }

private:
    int m_fd;
    std::string m_path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryFile file;
    static std::vector<unsigned char> buffer(kReceiveBufferSize, 0);
    file.Replace(data, size);

    FileCaptureOpenResult opened = FileCaptureSource::Open(file.Path());
    if (!opened.source) {
        if (opened.error.empty())
            Fault("open failed without a reason");
        return 0;
    }
    for (;;) {
        ReceiveResult result = opened.source->Receive(buffer.data(), buffer.size());
        if (result.status == ReceiveResult::Status::End)
            break;
        if (result.status == ReceiveResult::Status::Error) {
            if (result.message.empty())
                Fault("read error without a reason");
            break;
        }
        if (result.status != ReceiveResult::Status::Datagram)
            Fault("a file source reported neither datagram, end nor error");
        if (result.bytes > buffer.size())
            Fault("datagram longer than the buffer");
        if (result.when.tv_nsec < 0 || result.when.tv_nsec >= 1000000000L)
            Fault("record time with nanoseconds out of range");
        if (result.bytes == 0 || (buffer[0] >> 4) != 4)
            Fault("a datagram whose version is not 4 was handed out");
        if (result.originalBytes < result.bytes)
            Fault("a datagram longer on the wire than its captured bytes");
        // Bytes beyond the datagram are left as they were: zero, as the receive buffer is kept.
        const std::size_t tail = std::min<std::size_t>(buffer.size() - result.bytes, 64);
        if (std::any_of(buffer.begin() + static_cast<std::ptrdiff_t>(result.bytes),
                        buffer.begin() + static_cast<std::ptrdiff_t>(result.bytes + tail),
                        [](unsigned char c) { return c != 0; }))
            Fault("bytes beyond the datagram were written");
        std::fill_n(buffer.begin(), result.bytes, 0);
    }
    return 0;
}
