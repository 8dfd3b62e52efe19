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
    // Without eof the line ended with LF; a last line without LF keeps its characters.
    if (!m_in.eof()) {
        if (m_policy == CrPolicy::OneBeforeLf) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
        } else {
            while (!line.empty() && line.back() == '\r')
                line.pop_back();
        }
    }
    return true;
}
