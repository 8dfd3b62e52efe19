// LineReader: getline over a binary stream, then the CRs of a CR LF or CR CR LF end are removed.
#include "LineReader.h"

#include <sys/stat.h>

LineReader::LineReader(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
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
