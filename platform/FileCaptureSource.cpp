// Reads capture files through the project's own pcap and pcapng reader and hands out the IPv4 datagram of each record.
#include "platform/FileCaptureSource.h"

#include <fcntl.h>
#include <pcap/pcap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/LinkFrame.h"

namespace {

// The link type's name as libpcap knows it ("FRELAY"), else its number.
std::string LinkTypeName(int linkType)
{
    const char* name = ::pcap_datalink_val_to_name(linkType);
    return name != nullptr ? std::string(name) : std::to_string(linkType);
}

}  // namespace

FileCaptureOpenResult FileCaptureSource::Open(const std::string& path)
{
    // "-" is standard input (a file of that name is "./-"); anything else is opened here by name,
    // without waiting: a FIFO without a writer is waited for by the first Receive, which a stop ends.
    const bool standardInput = path == "-";
    const std::string shown = standardInput ? std::string("standard input") : path;
    const int fd = standardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {nullptr, "cannot read capture file " + shown + ": " + std::system_category().message(errno)};
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    const bool stream = known && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode));
    // A larger pipe lets the writer run ahead, so each wake of this reader brings more bytes
    // (the kernel's limit for users is 1 MiB; a refusal leaves the pipe as it was).
    if (known && S_ISFIFO(st.st_mode))
        ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    auto bytes = std::make_unique<CaptureByteStream>(fd, stream);  // owns fd from here on
    if (!bytes->Valid())
        return {nullptr, "cannot read capture file " + shown + ": " + std::system_category().message(errno)};
    const std::uint64_t size = known && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    std::unique_ptr<FileCaptureSource> source(new FileCaptureSource(std::move(bytes), shown, size));
    // A file's header is read now, so a file that cannot be replayed is refused before the capture
    // starts; a stream's header is read by the receive thread, so waiting for a slow writer neither
    // holds up the start nor a stop.
    if (!stream) {
        std::string message;
        if (!source->ReadHeader(message))
            return {nullptr, message};
    }
    return {std::move(source), {}};
}

FileCaptureSource::FileCaptureSource(std::unique_ptr<CaptureByteStream> bytes, std::string path, std::uint64_t fileBytes)
    : m_bytes(std::move(bytes)), m_records(*m_bytes), m_path(std::move(path)), m_fileBytes(fileBytes)
{
}

FileCaptureSource::~FileCaptureSource() = default;

void FileCaptureSource::Interrupt()
{
    m_interrupted.store(true);
    m_bytes->Interrupt();
}

bool FileCaptureSource::WouldWait()
{
    return !m_records.NextIsBuffered() && m_bytes->WouldWait();
}

bool FileCaptureSource::ReadHeader(std::string& message)
{
    const CaptureRecordReader::Result result = m_records.ReadHeader();
    if (result == CaptureRecordReader::Result::Interrupted)
        return false;
    if (result != CaptureRecordReader::Result::Ready) {
        message = "cannot read capture file " + m_path + ": " + m_records.Error();
        return false;
    }
    // A file is refused when none of its interfaces is of a link type that is read; records of
    // other interfaces of a pcapng file are passed over like frames without IPv4.
    const std::vector<int>& types = m_records.LinkTypes();
    if (!types.empty() && std::none_of(types.begin(), types.end(), IsLinkTypeRead)) {
        message = "capture file " + m_path + ": link type " + LinkTypeName(types.front()) + " is not read";
        return false;
    }
    m_headerRead = true;
    return true;
}

ReceiveResult FileCaptureSource::Receive(unsigned char* buffer, std::size_t capacity)
{
    ReceiveResult result;
    bool fresh = false;
    if (!m_headerRead && !m_interrupted.load() && !ReadHeader(result.message)) {
        if (m_interrupted.load())
            result.status = ReceiveResult::Status::Interrupted;
        return result;
    }
    for (;;) {
        if (m_interrupted.load()) {
            result.status = ReceiveResult::Status::Interrupted;
            return result;
        }
        CaptureRecord record;
        const CaptureRecordReader::Result status = m_records.Next(record);
        fresh = m_bytes->TakeFreshRead() || fresh;
        if (status == CaptureRecordReader::Result::End) {
            result.status = ReceiveResult::Status::End;
            return result;
        }
        if (status == CaptureRecordReader::Result::Interrupted || (status != CaptureRecordReader::Result::Record && m_interrupted.load())) {
            result.status = ReceiveResult::Status::Interrupted;
            return result;
        }
        if (status != CaptureRecordReader::Result::Record) {
            result.message = "cannot read capture file " + m_path + ": " + m_records.Error();
            return result;
        }
        const FrameContent content = ReadFrame(record.linkType, record.data, record.captured, record.original);
        if (content.kind != FrameContent::Kind::Ipv4) {
            if (content.kind == FrameContent::Kind::NotIpv4)
                m_skipped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        const DatagramSpan& span = content.span;
        const std::size_t length = std::min(span.length, capacity);
        std::memcpy(buffer, record.data + span.offset, length);
        result.status = ReceiveResult::Status::Datagram;
        result.bytes = length;
        result.originalBytes = span.originalLength;
        result.fresh = fresh;
        result.when = record.when;
        return result;
    }
}
