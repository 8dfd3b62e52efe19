// LineReader: 64 KiB reads from one checked descriptor, split at LF, then the CRs of a CR LF or CR CR LF end are removed.
#include "packet/LineReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileTrust.h"

LineReader::LineReader(const std::string& path)
{
    // Only the user's own regular files are read: opening a FIFO would wait for a writer, a device
    // such as /dev/zero never ends, and a file someone else could have put there is not ours.
    TrustedFile file = OpenTrustedFile(path, O_RDONLY);
    m_fd = file.fd;
    m_missing = file.missing;
    m_refusal = std::move(file.refusal);
}

LineReader::~LineReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool LineReader::Fill()
{
    if (m_end || m_fd < 0)
        return false;
    if (m_pos > 0) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
    char chunk[65536];
    while (true) {
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got < 0)
                m_refusal = std::strerror(errno);
            m_end = true;
            return false;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    }
}

bool LineReader::Next(std::string& line)
{
    if (m_fd < 0)
        return false;
    std::size_t searched = m_pos;
    std::size_t lf;
    while ((lf = m_buffer.find('\n', searched)) == std::string::npos) {
        searched = m_buffer.size() - m_pos;
        if (!Fill()) {
            if (m_pos >= m_buffer.size())
                return false;
            lf = m_buffer.size();  // a last line without LF
            break;
        }
    }
    line.assign(m_buffer, m_pos, lf - m_pos);
    m_pos = lf < m_buffer.size() ? lf + 1 : lf;
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}
