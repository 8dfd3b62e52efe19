// One statistics table as texts with sort values, and its forms: aligned text, CSV and TAB-separated lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct StatsCell {
    std::string text;
    double number = 0;     // what a numeric column sorts by
    bool numeric = false;  // right-aligned, sorted by number
};

struct StatsTable {
    std::string name;     // "rates", "protocols", "hosts", "conversations": the CSV file's name
    std::string title;    // what the report's heading and the window's tab say
    std::vector<std::string> headers;
    std::vector<std::vector<StatsCell>> rows;
    std::size_t keyColumns = 1;  // the leading columns that name a row (kept selected across updates)
    std::vector<std::string> notes;  // lines the text report prints under the table (peak, mean, totals)

    // The row's key: its key columns' texts.
    std::string Key(std::size_t row) const;
};

// The title, a heading line and the rows in columns padded with spaces (numbers to the right), then
// the notes; every line ends with a line feed.
std::string AlignedText(const StatsTable& table);
// The heading line and every row, fields quoted where they hold a comma, a quote or a line break.
std::string CsvText(const StatsTable& table);
// The given rows (indexes into table.rows), one line each, fields separated by TAB (TABs and line
// breaks inside a field become spaces).
std::string TabText(const StatsTable& table, const std::vector<std::size_t>& rows);
