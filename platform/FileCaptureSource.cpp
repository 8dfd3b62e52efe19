// Reads capture files through libpcap's offline reader and hands out the IPv4 datagram of each record.
#include "platform/FileCaptureSource.h"

#include <fcntl.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/LinkFrame.h"
#include "platform/RecordTime.h"

namespace {

constexpr std::size_t kReadBufferBytes = 1u << 17;

// A stream (a pipe, standard input) is read through the reader's own buffer, so the source knows
// when nothing is left but waiting; a wait ends at once when the source is interrupted.
ssize_t ReadStream(FileCaptureSource::Reader& reader, char* data, std::size_t size)
{
    if (reader.begin == reader.end) {
        for (;;) {
            pollfd watched[2] = {{reader.fd, POLLIN, 0}, {reader.wakeFd, POLLIN, 0}};
            const int ready = ::poll(watched, 2, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return -1;
            if (watched[1].revents != 0) {
                errno = EINTR;
                return -1;
            }
            const ssize_t got = ::read(reader.fd, reader.buffer.data(), reader.buffer.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0)
                return got;
            reader.readSinceLastRecord = true;
            reader.bytesRead.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
            reader.begin = 0;
            reader.end = static_cast<std::size_t>(got);
            break;
        }
    }
    const std::size_t n = std::min(size, reader.end - reader.begin);
    std::memcpy(data, reader.buffer.data() + reader.begin, n);
    reader.begin += n;
    return static_cast<ssize_t>(n);
}

ssize_t ReadCookie(void* cookie, char* data, std::size_t size)
{
    auto* reader = static_cast<FileCaptureSource::Reader*>(cookie);
    if (reader->stream)
        return ReadStream(*reader, data, size);
    for (;;) {
        const ssize_t got = ::read(reader->fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        reader->readSinceLastRecord = true;
        if (got > 0)
            reader->bytesRead.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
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

// The link type's name as libpcap knows it ("FRELAY"), else its number.
std::string LinkTypeName(int linkType)
{
    const char* name = ::pcap_datalink_val_to_name(linkType);
    return name != nullptr ? std::string(name) : std::to_string(linkType);
}

}  // namespace

FileCaptureOpenResult FileCaptureSource::Open(const std::string& path)
{
    // "-" is standard input (a file of that name is "./-"); anything else is opened here by name.
    const bool standardInput = path == "-";
    const std::string shown = standardInput ? std::string("standard input") : path;
    auto reader = std::make_unique<Reader>();
    reader->fd = standardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader->fd < 0)
        return {nullptr, "cannot read capture file " + shown + ": " + std::system_category().message(errno)};
    struct stat st {};
    reader->stream = ::fstat(reader->fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode));
    if (!reader->stream && S_ISREG(st.st_mode))
        reader->fileBytes = static_cast<std::uint64_t>(st.st_size);
    if (reader->stream) {
        reader->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (reader->wakeFd < 0) {
            const int e = errno;
            ::close(reader->fd);
            return {nullptr, "cannot read capture file " + shown + ": " + std::system_category().message(e)};
        }
    }
    // Reads of 128 KiB: one system call brings in many records, and the buffer stays in cache.
    std::FILE* file = ::fopencookie(reader.get(), "rb", cookie_io_functions_t{ReadCookie, nullptr, nullptr, CloseCookie});
    if (file == nullptr) {
        const int e = errno;
        ::close(reader->fd);
        if (reader->wakeFd >= 0)
            ::close(reader->wakeFd);
        return {nullptr, "cannot read capture file " + shown + ": " + std::system_category().message(e)};
    }
    reader->buffer.resize(kReadBufferBytes);
    if (reader->stream) {
        // The stream's bytes are buffered by the reader alone; the file header is read by the
        // receive thread, so waiting for a slow writer neither holds up the start nor a stop.
        std::setvbuf(file, nullptr, _IONBF, 0);
        return {std::unique_ptr<FileCaptureSource>(new FileCaptureSource(nullptr, file, std::move(reader), shown)), {}};
    }
    std::setvbuf(file, reader->buffer.data(), _IOFBF, reader->buffer.size());
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* handle = ::pcap_fopen_offline_with_tstamp_precision(file, PCAP_TSTAMP_PRECISION_NANO, error);
    if (handle == nullptr) {
        std::fclose(file);
        return {nullptr, "cannot read capture file " + shown + ": " + error};
    }
    if (const int linkType = ::pcap_datalink(handle); !IsLinkTypeRead(linkType)) {
        ::pcap_close(handle);
        return {nullptr, "capture file " + shown + ": link type " + LinkTypeName(linkType) + " is not read"};
    }
    return {std::unique_ptr<FileCaptureSource>(new FileCaptureSource(handle, nullptr, std::move(reader), shown)), {}};
}

FileCaptureSource::FileCaptureSource(pcap_t* handle, std::FILE* unopened, std::unique_ptr<Reader> reader,
                                     std::string path)
    : m_reader(std::move(reader)), m_handle(handle), m_unopened(unopened), m_path(std::move(path)),
      m_linkType(handle != nullptr ? ::pcap_datalink(handle) : 0),
      // libpcap reports pcapng sections as version 1, the pcap format as version 2.
      m_unsignedSeconds(handle != nullptr && ::pcap_major_version(handle) == 2)
{
}

FileCaptureSource::~FileCaptureSource()
{
    if (m_handle != nullptr)
        ::pcap_close(m_handle);
    if (m_unopened != nullptr)
        std::fclose(m_unopened);
    if (m_reader->wakeFd >= 0)
        ::close(m_reader->wakeFd);
}

void FileCaptureSource::Interrupt()
{
    m_interrupted.store(true);
    if (m_reader->wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_reader->wakeFd, &one, sizeof one);
    }
}

bool FileCaptureSource::WouldWait()
{
    if (!m_reader->stream || m_reader->begin != m_reader->end)
        return false;
    pollfd watched{m_reader->fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 0;
}

bool FileCaptureSource::OpenStream(ReceiveResult& result)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    std::FILE* file = std::exchange(m_unopened, nullptr);
    m_handle = ::pcap_fopen_offline_with_tstamp_precision(file, PCAP_TSTAMP_PRECISION_NANO, error);
    if (m_handle == nullptr) {
        std::fclose(file);
        if (m_interrupted.load())
            result.status = ReceiveResult::Status::Interrupted;
        else
            result.message = "cannot read capture file " + m_path + ": " + error;
        return false;
    }
    m_linkType = ::pcap_datalink(m_handle);
    m_unsignedSeconds = ::pcap_major_version(m_handle) == 2;
    if (!IsLinkTypeRead(m_linkType)) {
        result.message = "capture file " + m_path + ": link type " + LinkTypeName(m_linkType) + " is not read";
        return false;
    }
    return true;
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
        if (m_handle == nullptr && !OpenStream(result))
            return result;
        pcap_pkthdr* header = nullptr;
        const u_char* frame = nullptr;
        const int status = ::pcap_next_ex(m_handle, &header, &frame);
        fresh = std::exchange(m_reader->readSinceLastRecord, false) || fresh;
        if (status == PCAP_ERROR_BREAK) {
            result.status = ReceiveResult::Status::End;
            return result;
        }
        if (status != 1 && m_interrupted.load()) {
            result.status = ReceiveResult::Status::Interrupted;
            return result;
        }
        if (status != 1) {
            result.message = "cannot read capture file " + m_path + ": " + ::pcap_geterr(m_handle);
            return result;
        }
        const FrameContent content = ReadFrame(m_linkType, frame, header->caplen, header->len);
        if (content.kind != FrameContent::Kind::Ipv4) {
            if (content.kind == FrameContent::Kind::NotIpv4)
                m_skipped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        const DatagramSpan& span = content.span;
        const std::size_t length = std::min(span.length, capacity);
        std::memcpy(buffer, frame + span.offset, length);
        result.status = ReceiveResult::Status::Datagram;
        result.bytes = length;
        result.originalBytes = span.originalLength;
        result.fresh = fresh;
        result.when = RecordTime(header->ts, m_unsignedSeconds);
        return result;
    }
}
