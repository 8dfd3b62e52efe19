// Find in the list: does a row hold a text, case-insensitively, in any column or in one column?
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <QString>

// Reads one column's text of one row (0 number, 1 time, 2 protocol, 3 source, 4 destination, 5 other).
using RowTextReader = std::function<std::string(std::size_t row, int column)>;

class RowMatcher {
public:
    static constexpr int kAllColumns = -1;
    static constexpr int kColumnCount = 6;

    RowMatcher() = default;
    // needle is UTF-8; column is 0..5, or kAllColumns.
    RowMatcher(const std::string& needle, int column);

    bool Empty() const { return m_needle.empty(); }
    int Column() const { return m_column; }
    bool MatchesText(std::string_view text) const;
    bool MatchesRow(const RowTextReader& read, std::size_t row) const;

private:
    std::string m_needle;       // ASCII letters folded to lower case
    QString m_unicodeNeedle;    // set when the needle is not pure ASCII: compared with Unicode folding
    bool m_ascii = true;
    int m_column = kAllColumns;
};
