// The capture file writers' shared part: the file's creation, the flush timing and the first error.
#include "platform/CaptureFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/PcapFileWriter.h"
#include "platform/PcapngFileWriter.h"

namespace {

std::timespec Now()
{
    std::timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return now;
}

}  // namespace

int CreatePrivateFile(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

CaptureFileWriterOpenResult CaptureFileWriter::Open(const std::string& path, CaptureFileFormat format)
{
    const int fd = CreatePrivateFile(path);
    if (fd < 0)
        return {nullptr, "cannot write capture file " + path + ": " + std::system_category().message(errno)};
    std::string error;
    std::unique_ptr<CaptureFileWriter> writer;
    if (format == CaptureFileFormat::Pcap)
        writer = PcapFileWriter::Create(fd, path, error);
    else
        writer = PcapngFileWriter::Create(fd, path, error);
    if (!writer)
        return {nullptr, error};
    return {std::move(writer), {}};
}

CaptureFileWriter::CaptureFileWriter(std::string path) : m_path(std::move(path)), m_lastFlush(Now()) {}

bool CaptureFileWriter::FlushIfDue()
{
    const std::timespec now = Now();
    if (now.tv_sec - m_lastFlush.tv_sec < 1 ||
        (now.tv_sec - m_lastFlush.tv_sec == 1 && now.tv_nsec < m_lastFlush.tv_nsec))
        return m_error.empty();
    return Flush();
}

void CaptureFileWriter::Fail(int error)
{
    if (m_error.empty())
        m_error = "cannot write capture file " + m_path + ": " + std::system_category().message(error);
}

void CaptureFileWriter::NoteFlushed()
{
    m_lastFlush = Now();
}
