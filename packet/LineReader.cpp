// LineReader: getline over a binary stream, then the CRs of a CR LF or CR CR LF end are removed.
#include "packet/LineReader.h"

#include <sys/stat.h>

LineReader::LineReader(const std::string& path)
{
    // Only regular files are read: opening a FIFO would wait for a writer, and a device such as
    // /dev/zero never ends, so either would hold the capture up. Anything else counts as missing.
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    m_in.open(path, std::ios::in | std::ios::binary);
}

bool LineReader::Next(std::string& line)
{
    if (!m_in.is_open() || !std::getline(m_in, line))
        return false;
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}
