// Writing a statistics table as aligned text, CSV and TAB-separated lines.
#include "stats/StatsTable.h"

#include <algorithm>

namespace {

// Writes one table in three text forms, each with its own treatment of awkward cells: CSV quotes
// them, TAB-separated lines replace the breaking characters with spaces, and aligned text pads by
// visible width. AlignedText goes over the rows twice, first to find the column widths and then to
// write the lines.
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is doubled, so a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string TabField(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

// Characters a terminal shows, counting a UTF-8 sequence (a name) as one.
std::size_t Width(const std::string& text)
{
    // UTF-8 continuation bytes have the top bits 10, so counting the other bytes counts each
    // sequence once: a two-byte letter adds 1, not 2.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// Joins the key cells with a zero byte, so that "ab", "c" and "a", "bc" give different keys. The
// row index is not checked and must be below rows.size().
std::string StatsTable::Key(std::size_t row) const
{
    std::string key;
    for (std::size_t column = 0; column < keyColumns && column < rows[row].size(); ++column) {
        if (column > 0)
            key += '\0';
        key += rows[row][column].text;
    }
    return key;
}

std::string AlignedText(const StatsTable& table)
{
    std::vector<std::size_t> widths;
    for (const std::string& header : table.headers)
        widths.push_back(Width(header));
    for (const auto& row : table.rows)
        for (std::size_t column = 0; column < row.size() && column < widths.size(); ++column)
            widths[column] = std::max(widths[column], Width(row[column].text));

    std::string text = table.title + '\n';
    const auto line = [&](const std::vector<std::string>& cells, const std::vector<bool>& right) {
        std::string out;
        // Cells beyond the last heading are left out here, which keeps the indexes into widths and
        // right in range; CsvText writes such cells.
        for (std::size_t column = 0; column < cells.size() && column < widths.size(); ++column) {
            // The subtraction is unsigned; min keeps it from wrapping should a cell be wider than
            // its column.
            const std::string pad(widths[column] - std::min(widths[column], Width(cells[column])), ' ');
            if (column > 0)
                out += "  ";
            out += right[column] ? pad + cells[column] : cells[column] + pad;
        }
        // Padding after a left-aligned last cell would leave blanks at the line's end.
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        text += out + '\n';
    };
    // The first row decides each column's alignment, for the heading as well as for the rows.
    // Without rows every heading is left-aligned.
    std::vector<bool> right(table.headers.size(), false);
    if (!table.rows.empty())
        for (std::size_t column = 0; column < right.size() && column < table.rows.front().size(); ++column)
            right[column] = table.rows.front()[column].numeric;
    line(table.headers, right);
    for (const auto& row : table.rows) {
        std::vector<std::string> cells;
        for (const StatsCell& cell : row)
            cells.push_back(cell.text);
        line(cells, right);
    }
    if (table.rows.empty())
        text += "(none)\n";
    for (const std::string& note : table.notes)
        text += note + '\n';
    return text;
}

std::string CsvText(const StatsTable& table)
{
    std::string text;
    for (std::size_t column = 0; column < table.headers.size(); ++column)
        text += (column > 0 ? "," : "") + CsvField(table.headers[column]);
    text += "\r\n";
    for (const auto& row : table.rows) {
        for (std::size_t column = 0; column < row.size(); ++column)
            text += (column > 0 ? "," : "") + CsvField(row[column].text);
        text += "\r\n";
    }
    return text;
}

std::string TabText(const StatsTable& table, const std::vector<std::size_t>& rows)
{
    std::string text;
    for (const std::size_t row : rows) {
        // An index past the end, such as one kept from a longer table, is skipped without writing
        // a line.
        if (row >= table.rows.size())
            continue;
        for (std::size_t column = 0; column < table.rows[row].size(); ++column)
            text += (column > 0 ? "\t" : "") + TabField(table.rows[row][column].text);
        text += '\n';
    }
    return text;
}
