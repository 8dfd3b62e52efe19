// Reads capture files through libpcap's offline reader and hands out the IPv4 datagram of each record.
#include "FileCaptureSource.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "LinkFrame.h"

namespace {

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
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr)
        return {nullptr, "cannot read capture file " + path + ": " + std::system_category().message(errno)};
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* handle = ::pcap_fopen_offline_with_tstamp_precision(file, PCAP_TSTAMP_PRECISION_NANO, error);
    if (handle == nullptr) {
        std::fclose(file);
        return {nullptr, "cannot read capture file " + path + ": " + error};
    }
    return {std::unique_ptr<FileCaptureSource>(new FileCaptureSource(handle, path)), {}};
}

FileCaptureSource::FileCaptureSource(pcap_t* handle, std::string path)
    : m_handle(handle), m_path(std::move(path)), m_linkType(::pcap_datalink(handle))
{
}

FileCaptureSource::~FileCaptureSource()
{
    ::pcap_close(m_handle);
}

ReceiveResult FileCaptureSource::Receive(unsigned char* buffer, std::size_t capacity)
{
    ReceiveResult result;
    for (;;) {
        if (m_interrupted.load()) {
            result.status = ReceiveResult::Status::Interrupted;
            return result;
        }
        pcap_pkthdr* header = nullptr;
        const u_char* frame = nullptr;
        const int status = ::pcap_next_ex(m_handle, &header, &frame);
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
        result.when = RecordTime(header->ts);
        return result;
    }
}
