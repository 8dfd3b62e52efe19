// Opens a capture file for writing, private to the user, and hands it to the writer of its format.
#include "platform/CaptureFileWriterFactory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/PcapFileWriter.h"
#include "platform/PcapngFileWriter.h"

namespace {

// Opens path for writing as a new or emptied file, mode 0600 when it is created; -1 with errno set on failure.
int CreatePrivateFile(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

}  // namespace

CaptureFileWriterOpenResult CaptureFileWriterFactory::Open(const std::string& path, CaptureFileFormat format)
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
