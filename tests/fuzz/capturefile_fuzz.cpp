// Fuzz target of the capture-file reader used for replays: every record of arbitrary pcap or pcapng bytes, plain and compressed.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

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

// What one replay of a file gave: the open error, or the datagrams and how the reading ended.
struct Outcome {
    std::string openError;
    std::vector<std::string> datagrams;
    std::string endMessage;  // empty at a clean end
    bool operator==(const Outcome&) const = default;
};

Outcome Replay(const std::string& path, std::vector<unsigned char>& buffer)
{
    Outcome outcome;
    FileCaptureOpenResult opened = FileCaptureSource::Open(path);
    if (!opened.source) {
        if (opened.error.empty())
            Fault("open failed without a reason");
        outcome.openError = opened.error;
        return outcome;
    }
    for (;;) {
        ReceiveResult result = opened.source->Receive(buffer.data(), buffer.size());
        if (result.status == ReceiveResult::Status::End)
            break;
        if (result.status == ReceiveResult::Status::Error) {
            if (result.message.empty())
                Fault("read error without a reason");
            outcome.endMessage = result.message;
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
        outcome.datagrams.emplace_back(reinterpret_cast<const char*>(buffer.data()), result.bytes);
        std::fill_n(buffer.begin(), result.bytes, 0);
    }
    return outcome;
}

// The input compressed with gzip (even sizes) or zstd (odd sizes), at their fastest levels.
std::string Compressed(const std::uint8_t* data, std::size_t size)
{
    std::string out;
    if (size % 2 == 0) {
        uLongf length = ::compressBound(static_cast<uLong>(size)) + 32;
        out.resize(length);
        z_stream z{};
        if (::deflateInit2(&z, 1, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            Fault("deflateInit2 failed");
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(size);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        if (::deflate(&z, Z_FINISH) != Z_STREAM_END)
            Fault("deflate failed");
        out.resize(z.total_out);
        ::deflateEnd(&z);
    } else {
        out.resize(::ZSTD_compressBound(size));
        const std::size_t length = ::ZSTD_compress(out.data(), out.size(), data, size, 1);
        if (::ZSTD_isError(length))
            Fault("ZSTD_compress failed");
        out.resize(length);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryFile file;
    static std::vector<unsigned char> buffer(kReceiveBufferSize, 0);
    file.Replace(data, size);
    const Outcome plain = Replay(file.Path(), buffer);

    // The same bytes compressed give the same datagrams and the same end, to the byte offset of a
    // damage: the decompression sits below the reader. Inputs that are compressed already are
    // left out (compressing them again would give a file of compressed bytes).
    const bool compressedAlready = (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) ||
                                   (size >= 4 && data[0] == 0x28 && data[1] == 0xB5 && data[2] == 0x2F && data[3] == 0xFD);
    if (!compressedAlready) {
        const std::string packed = Compressed(data, size);
        file.Replace(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size());
        if (!(Replay(file.Path(), buffer) == plain))
            Fault("the compressed file read differently from the plain one");
    }
    return 0;
}
