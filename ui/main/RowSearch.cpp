// Stepwise next/previous search over the listed rows.
#include "ui/main/RowSearch.h"

#include <utility>

RowSearch::RowSearch(RowMatcher matcher, std::size_t rowCount, std::optional<std::size_t> current,
                     Direction direction)
    : m_matcher(std::move(matcher)), m_rowCount(rowCount), m_direction(direction)
{
    // A row past the end is dropped here, so an empty m_current means no starting row and
    // m_wrapped then stays false.
    if (current && *current < rowCount)
        m_current = current;
    // Returning here keeps the modulo operations below from dividing by zero.
    if (m_rowCount == 0 || m_matcher.Empty()) {
        m_state = State::NotFound;
        return;
    }
    // With 5 rows, Next from row 4 starts at 0 and Previous from row 0 at (0 + 5 - 1) % 5 = 4;
    // adding the count first keeps the unsigned value from going below zero.
    if (direction == Direction::Next)
        m_start = m_current ? (*m_current + 1) % m_rowCount : 0;
    else
        m_start = m_current ? (*m_current + m_rowCount - 1) % m_rowCount : m_rowCount - 1;
}

RowSearch::State RowSearch::Step(const RowTextReader& read, std::size_t maxRows)
{
    for (std::size_t done = 0; m_state == State::Searching && done < maxRows; ++done) {
        if (m_examined == m_rowCount) {
            m_state = State::NotFound;
            break;
        }
        const std::size_t row = m_direction == Direction::Next
                                    ? (m_start + m_examined) % m_rowCount
                                    : (m_start + m_rowCount - m_examined % m_rowCount) % m_rowCount;
        ++m_examined;
        if (m_matcher.MatchesRow(read, row)) {
            m_found = row;
            m_state = State::Found;
            // The current row itself counts as wrapped, since it is reached only after all the
            // others.
            if (m_current)
                m_wrapped = m_direction == Direction::Next ? row <= *m_current : row >= *m_current;
        }
    }
    // A slice that ends exactly on the last row reports NotFound at once, without another call.
    if (m_state == State::Searching && m_examined == m_rowCount)
        m_state = State::NotFound;
    return m_state;
}
