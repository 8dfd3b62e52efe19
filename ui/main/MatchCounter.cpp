// Stepwise counting of matching rows.
#include "ui/main/MatchCounter.h"

#include <algorithm>

// Resumes at m_counted on each call, so a long list is scanned in slices without rereading rows
// already counted.
bool MatchCounter::Step(const RowTextReader& read, std::size_t rowCount, std::size_t maxRows)
{
    if (rowCount < m_counted)
        Restart();
    if (m_matcher.Empty())
        return true;
    // After the check above this subtraction cannot wrap.
    const std::size_t end = m_counted + std::min(maxRows, rowCount - m_counted);
    for (; m_counted < end; ++m_counted)
        if (m_matcher.MatchesRow(read, m_counted))
            ++m_matches;
    return m_counted >= rowCount;
}

void MatchCounter::Restart()
{
    m_counted = 0;
    m_matches = 0;
}
