// Reads capture files through libpcap's offline reader and hands out the IPv4 datagram of each record.
#include "FileCaptureSource.h"

#include <fcntl.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "LinkFrame.h"

namespace {

constexpr std::size_t kReadBufferBytes = 1u << 17;

ssize_t ReadCookie(void* cookie, char* data, std::size_t size)
{
    auto* reader = static_cast<FileCaptureSource::Reader*>(cookie);
    for (;;) {
        const ssize_t got = ::read(reader->fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        reader->readSinceLastRecord = true;
        return got;
    }
}

int CloseCookie(void* cookie)
{
    auto* reader = static_cast<FileCaptureSource::Reader*>(cookie);
    const int result = ::close(reader->fd);
    reader->fd = -1;
    return result;
}

// The handle was opened with nanosecond precision, so tv_usec holds nanoseconds. A damaged record
// may state a second or more of them: whole seconds are carried over, so the time stays valid.
std::timespec RecordTime(const timeval& stamp)
{
    constexpr long kNanosecondsPerSecond = 1000000000L;
    const long nanoseconds = static_cast<long>(stamp.tv_usec);
    std::timespec when{};
    when.tv_sec = stamp.tv_sec + nanoseconds / kNanosecondsPerSecond;
    when.tv_nsec = nanoseconds % kNanosecondsPerSecond;
    if (when.tv_nsec < 0) {
        when.tv_nsec += kNanosecondsPerSecond;
        --when.tv_sec;
    }
    return when;
}

}  // namespace

FileCaptureOpenResult FileCaptureSource::Open(const std::string& path)
{
    // Opened here rather than by name so that "-" is a file name, never standard input.
    auto reader = std::make_unique<Reader>();
    reader->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader->fd < 0)
        return {nullptr, "cannot read capture file " + path + ": " + std::system_category().message(errno)};
    // Reads of 128 KiB: one system call brings in many records, and the buffer stays in cache.
    std::FILE* file = ::fopencookie(reader.get(), "rb", cookie_io_functions_t{ReadCookie, nullptr, nullptr, CloseCookie});
    if (file == nullptr) {
        ::close(reader->fd);
        return {nullptr, "cannot read capture file " + path + ": " + std::system_category().message(errno)};
    }
    reader->buffer.resize(kReadBufferBytes);
    std::setvbuf(file, reader->buffer.data(), _IOFBF, reader->buffer.size());
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* handle = ::pcap_fopen_offline_with_tstamp_precision(file, PCAP_TSTAMP_PRECISION_NANO, error);
    if (handle == nullptr) {
        std::fclose(file);
        return {nullptr, "cannot read capture file " + path + ": " + error};
    }
    return {std::unique_ptr<FileCaptureSource>(new FileCaptureSource(handle, std::move(reader), path)), {}};
}

FileCaptureSource::FileCaptureSource(pcap_t* handle, std::unique_ptr<Reader> reader, std::string path)
    : m_reader(std::move(reader)), m_handle(handle), m_path(std::move(path)), m_linkType(::pcap_datalink(handle))
{
}

FileCaptureSource::~FileCaptureSource()
{
    ::pcap_close(m_handle);
}

ReceiveResult FileCaptureSource::Receive(unsigned char* buffer, std::size_t capacity)
{
    ReceiveResult result;
    bool fresh = false;
    for (;;) {
        if (m_interrupted.load()) {
            result.status = ReceiveResult::Status::Interrupted;
            return result;
        }
        pcap_pkthdr* header = nullptr;
        const u_char* frame = nullptr;
        const int status = ::pcap_next_ex(m_handle, &header, &frame);
        fresh = std::exchange(m_reader->readSinceLastRecord, false) || fresh;
        if (status == PCAP_ERROR_BREAK) {
            result.status = ReceiveResult::Status::End;
            return result;
        }
        if (status != 1) {
            result.message = "cannot read capture file " + m_path + ": " + ::pcap_geterr(m_handle);
            return result;
        }
        const std::optional<DatagramSpan> span = Ipv4DatagramOf(m_linkType, frame, header->caplen);
        if (!span)
            continue;
        const std::size_t length = std::min(span->length, capacity);
        std::memcpy(buffer, frame + span->offset, length);
        result.status = ReceiveResult::Status::Datagram;
        result.bytes = length;
        result.fresh = fresh;
        result.when = RecordTime(header->ts);
        return result;
    }
}
