// Find in the list: the next or previous matching row, examined a slice of rows at a time, wrapping.
#pragma once

#include <cstddef>
#include <optional>

#include "ui/main/RowMatcher.h"

class RowSearch {
public:
    enum class Direction { Next, Previous };
    enum class State { Searching, Found, NotFound };

    // Searches rowCount rows, starting after (Next) or before (Previous) the row current; without a
    // current row (or one past the end) it starts at the first (Next) or the last (Previous) row.
    // Every row is examined once, the current row last, so a lone match is found again.
    RowSearch(RowMatcher matcher, std::size_t rowCount, std::optional<std::size_t> current, Direction direction);

    // Examines at most maxRows more rows.
    State Step(const RowTextReader& read, std::size_t maxRows);

    State Current() const { return m_state; }
    Direction SearchDirection() const { return m_direction; }
    // The matching row, once Found.
    std::size_t FoundRow() const { return m_found; }
    // The search passed the end (Next) or the top (Previous) of the list to reach the found row.
    bool Wrapped() const { return m_wrapped; }
    std::size_t Examined() const { return m_examined; }
    std::size_t RowCount() const { return m_rowCount; }

private:
    RowMatcher m_matcher;
    std::size_t m_rowCount;
    std::optional<std::size_t> m_current;
    Direction m_direction;
    std::size_t m_start = 0;
    std::size_t m_examined = 0;
    std::size_t m_found = 0;
    bool m_wrapped = false;
    State m_state = State::Searching;
};
