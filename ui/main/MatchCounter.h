// Find in the list: the number of matching rows, counted a slice of rows at a time as rows arrive.
#pragma once

#include <cstddef>

#include "ui/main/RowMatcher.h"

class MatchCounter {
public:
    explicit MatchCounter(RowMatcher matcher = {}) : m_matcher(std::move(matcher)) {}

    // Counts at most maxRows more of the first rowCount rows; true once all rowCount rows are counted.
    // Fewer rows than already counted (the list was cleared) start the count again.
    bool Step(const RowTextReader& read, std::size_t rowCount, std::size_t maxRows);
    // Starts again from the first row (the texts changed).
    void Restart();

    bool Done(std::size_t rowCount) const { return m_matcher.Empty() || m_counted >= rowCount; }
    std::size_t Matches() const { return m_matches; }
    std::size_t Counted() const { return m_counted; }
    const RowMatcher& Matcher() const { return m_matcher; }

private:
    RowMatcher m_matcher;
    std::size_t m_counted = 0;
    std::size_t m_matches = 0;
};
