// PacketLogWriter: one open descriptor, checked against the path before every record.
#include "PacketLogWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

PacketLogWriter::~PacketLogWriter()
{
    Close();
}

void PacketLogWriter::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool PacketLogWriter::EnsureOpen(const std::string& path)
{
    if (m_fd >= 0 && path == m_path) {
        // The path still names the open file: same device and inode (so it still has a link).
        struct stat named {};
        if (::stat(path.c_str(), &named) == 0 && named.st_dev == m_device && named.st_ino == m_inode)
            return true;
    }
    Close();
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_nlink == 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_device = opened.st_dev;
    m_inode = opened.st_ino;
    return true;
}

bool PacketLogWriter::Write(const std::string& path, const LogRecordFields& fields, std::string_view datagram)
{
    if (!EnsureOpen(path)) {
        ++m_failed;
        return false;
    }
    FormatLogRecordInto(m_record, fields, datagram);
    std::string_view rest = m_record;
    while (!rest.empty()) {
        const ssize_t written = ::write(m_fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // The descriptor may have gone bad (a full or vanished file system): open again next time.
            Close();
            ++m_failed;
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}
