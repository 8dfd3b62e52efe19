// PacketLogWriter: one open descriptor, checked against the path before every write.
#include "packet/PacketLogWriter.h"

#include "packet/FileAppend.h"
#include "platform/FileNotices.h"
#include "platform/FileTrust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

PacketLogWriter::~PacketLogWriter()
{
    Flush();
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
    // Only a regular file of the user's own, in folders of the user's own: never a FIFO (no wait
    // for a reader), a symbolic link or a file someone else could have put there.
    TrustedFile file = OpenTrustedFile(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (file.fd < 0) {
        if (!file.missing)
            FileNotices::Shared().Report(FileNotices::Kind::Refused, "log file " + path + " is not used: " + file.refusal);
        return false;
    }
    const int fd = file.fd;
    const struct stat& opened = file.info;
    if (opened.st_nlink == 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_device = opened.st_dev;
    m_inode = opened.st_ino;
    return true;
}

void PacketLogWriter::SetGathering(bool on)
{
    if (!on)
        Flush();
    m_gathering = on;
}

bool PacketLogWriter::Write(const std::string& path, const LogRecordFields& fields, std::string_view datagram)
{
    if (!m_ends.empty() && path != m_recordsPath)
        Flush();  // the records kept so far belong to the file named before
    if (m_ends.empty()) {
        m_recordsPath = path;
        if (m_gathering)
            m_firstKept = std::chrono::steady_clock::now();
    }
    AppendLogRecord(m_records, fields, datagram);
    m_ends.push_back(m_records.size());
    if (m_gathering && m_records.size() < kGatherBytes &&
        std::chrono::steady_clock::now() - m_firstKept < kGatherTime)
        return true;
    return Flush();
}

void PacketLogWriter::FlushIfDue()
{
    if (!m_ends.empty() && std::chrono::steady_clock::now() - m_firstKept >= kGatherTime)
        Flush();
}

bool PacketLogWriter::Flush()
{
    if (m_ends.empty())
        return true;
    const std::size_t kept = m_ends.size();
    std::size_t written = 0;
    if (EnsureOpen(m_recordsPath)) {
        written = AppendRecords(m_fd, m_records, m_ends);
        // The descriptor may have gone bad (a full or vanished file system): open again next time.
        if (written < kept)
            Close();
    }
    m_records.clear();
    m_ends.clear();
    m_failed += kept - written;
    return written == kept;
}
