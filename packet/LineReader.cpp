// LineReader: getline over a binary stream, then the CRs of a CR LF or CR CR LF end are removed.
#include "LineReader.h"

LineReader::LineReader(const std::string& path, CrPolicy policy) : m_policy(policy)
{
    if (!path.empty())
        m_in.open(path, std::ios::in | std::ios::binary);
}

bool LineReader::Next(std::string& line)
{
    if (!m_in.is_open() || !std::getline(m_in, line))
        return false;
    // Without eof the line ended with LF. A last line without LF keeps its characters, except
    // that under AllBeforeLf its CRs at the end are a line end cut short: a line reads the same
    // whether or not a later append gives it its LF.
    if (m_policy == CrPolicy::OneBeforeLf) {
        if (!m_in.eof() && !line.empty() && line.back() == '\r')
            line.pop_back();
    } else {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    return true;
}
