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
#include "RecordTime.h"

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

// The link type's name as libpcap knows it ("FRELAY"), else its number.
std::string LinkTypeName(int linkType)
{
    const char* name = ::pcap_datalink_val_to_name(linkType);
    return name != nullptr ? std::string(name) : std::to_string(linkType);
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
    if (const int linkType = ::pcap_datalink(handle); !IsLinkTypeRead(linkType)) {
        ::pcap_close(handle);
        return {nullptr, "capture file " + path + ": link type " + LinkTypeName(linkType) + " is not read"};
    }
    return {std::unique_ptr<FileCaptureSource>(new FileCaptureSource(handle, std::move(reader), path)), {}};
}

FileCaptureSource::FileCaptureSource(pcap_t* handle, std::unique_ptr<Reader> reader, std::string path)
    : m_reader(std::move(reader)),
      m_handle(handle),
      m_path(std::move(path)),
      m_linkType(::pcap_datalink(handle)),
      // libpcap reports pcapng sections as version 1, the pcap format as version 2.
      m_unsignedSeconds(::pcap_major_version(handle) == 2)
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
