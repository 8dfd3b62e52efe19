// PcapFileWriter: pcap_dump_fopen on the private file, pcap_dump per datagram, pcap_dump_flush.
#include "platform/PcapFileWriter.h"

#include <pcap/pcap.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>

namespace {

constexpr int kSnapLength = 65535;

}  // namespace

std::unique_ptr<PcapFileWriter> PcapFileWriter::Create(int fd, const std::string& path, std::string& error)
{
    const std::string prefix = "cannot write capture file " + path + ": ";
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        error = prefix + std::system_category().message(errno);
        ::close(fd);
        return nullptr;
    }
    pcap_t* dead = ::pcap_open_dead(DLT_RAW, kSnapLength);
    if (dead == nullptr) {
        error = prefix + "libpcap cannot describe the raw IPv4 link type";
        std::fclose(file);
        return nullptr;
    }
    // pcap_dump_fopen writes the file header at once.
    pcap_dumper_t* dumper = ::pcap_dump_fopen(dead, file);
    if (dumper == nullptr) {
        error = prefix + ::pcap_geterr(dead);
        ::pcap_close(dead);
        std::fclose(file);
        return nullptr;
    }
    return std::unique_ptr<PcapFileWriter>(new PcapFileWriter(dead, dumper, path));
}

PcapFileWriter::PcapFileWriter(pcap_t* dead, pcap_dumper_t* dumper, const std::string& path)
    : CaptureFileWriter(path), m_dead(dead), m_dumper(dumper)
{
}

PcapFileWriter::~PcapFileWriter()
{
    Close();
}

void PcapFileWriter::Write(const unsigned char* bytes, std::size_t length, const std::timespec& when)
{
    if (m_dumper == nullptr || Failed())
        return;
    if (length > static_cast<std::size_t>(std::numeric_limits<bpf_u_int32>::max()))
        length = std::numeric_limits<bpf_u_int32>::max();
    pcap_pkthdr header{};
    header.ts.tv_sec = when.tv_sec;
    header.ts.tv_usec = static_cast<suseconds_t>(when.tv_nsec / 1000);
    header.caplen = static_cast<bpf_u_int32>(length);
    header.len = static_cast<bpf_u_int32>(length);
    // The stream writes to the file whenever its buffer fills, inside pcap_dump: its error and
    // errno are looked at here, where they happen, or the reason (ENOSPC, say) would be lost by
    // the time of the next flush.
    errno = 0;
    ::pcap_dump(reinterpret_cast<u_char*>(m_dumper), &header, bytes);
    if (::ferror_unlocked(::pcap_dump_file(m_dumper)) != 0)
        Fail(errno != 0 ? errno : EIO);
}

bool PcapFileWriter::Flush()
{
    if (m_dumper == nullptr || Failed())
        return Error().empty();
    errno = 0;
    if (::pcap_dump_flush(m_dumper) != 0 || std::ferror(::pcap_dump_file(m_dumper)) != 0)
        Fail(errno != 0 ? errno : EIO);
    NoteFlushed();
    return Error().empty();
}

bool PcapFileWriter::Close()
{
    if (m_dumper == nullptr)
        return Error().empty();
    Flush();
    std::FILE* file = ::pcap_dump_file(m_dumper);
    // pcap_dump_close closes the file without reporting; the close is checked here instead.
    const int fd = ::dup(::fileno(file));
    ::pcap_dump_close(m_dumper);
    m_dumper = nullptr;
    ::pcap_close(m_dead);
    m_dead = nullptr;
    if (fd >= 0) {
        if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
            Fail(errno);
        ::close(fd);
    }
    return Error().empty();
}
