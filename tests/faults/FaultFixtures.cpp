// The settings text of the fault tests and a strict packet log reader.
#include "tests/faults/FaultFixtures.h"

#include <sstream>

#include "platform/SystemInfo.h"
#include "tests/support/TempDir.h"

// Lines in extra follow the two defaults inside the same section, in the order given; they need no
// line end of their own.
std::string SettingsText(const std::vector<std::string>& extra)
{
    std::string text = "[Halvern]\r\nAutoDNSResolve=FALSE\r\nVersion=" + KernelVersionText() + "\r\n";
    for (const std::string& line : extra)
        text += line + "\r\n";
    return text;
}

namespace {

// Only lower-case digits count. The -1 for anything else is how ParseRecord finds the end of the
// hex groups on a short line.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes one record (without its closing rule); false with the reason when it is not well formed.
bool ParseRecord(const std::string& text, ParsedLogRecord& record, std::string& error)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            error = "a line without CR LF";
            return false;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // Five lines make the smallest record: time, source, column header, empty line and one dump
    // line.
    if (lines.size() < 5 || lines[0].rfind("Time/Date(", 0) != 0 || lines[1].rfind("Source(", 0) != 0) {
        error = "a record without its header";
        return false;
    }
    const std::size_t close = lines[1].find(')');
    record.source = lines[1].substr(7, close == std::string::npos ? 0 : close - 7);
    // The column header follows the detail line (and its empty line when there is a detail).
    std::size_t i = 2;
    while (i < lines.size() && lines[i].rfind("      \t01 ", 0) != 0)
        ++i;
    // Also catches a search that ran off the end, and ensures at least one dump line follows.
    if (i + 2 >= lines.size() || !lines[i + 1].empty()) {
        error = "a record without its column header";
        return false;
    }
    record.bytes.clear();
    for (std::size_t k = i + 2; k < lines.size(); ++k) {
        const std::string& line = lines[k];
        char label[8];
        // The label is the 1-based position of the line's first byte, so after one full line of 18
        // bytes it must be 000019.
        std::snprintf(label, sizeof label, "%06zu", record.bytes.size() + 1);
        if (line.size() < 8 || line.compare(0, 6, label) != 0 || line[6] != '\t') {
            error = "a dump line with a wrong label: " + line.substr(0, 12);
            return false;
        }
        std::size_t pos = 7;
        std::size_t groups = 0;
        while (pos + 3 <= line.size() && groups < 18 && HexValue(line[pos]) >= 0) {
            const int high = HexValue(line[pos]);
            const int low = HexValue(line[pos + 1]);
            if (low < 0 || line[pos + 2] != ' ') {
                error = "a broken hex group";
                return false;
            }
            record.bytes.push_back(static_cast<char>(high * 16 + low));
            pos += 3;
            ++groups;
        }
        // Label and tab take 7 characters, the hex column 18 * 3 = 54, a tab 1, then one text
        // character per byte: 80 for a full line, 64 for two bytes.
        const std::size_t expected = 7 + 54 + 1 + groups;
        if (line.size() != expected || line[61] != '\t') {
            error = "a dump line of the wrong length";
            return false;
        }
        // A line with fewer than 18 groups marks the end, so 36 bytes need two full lines and a
        // third without groups, labelled 000037.
        if (groups < 18) {
            if (k + 1 != lines.size()) {
                error = "a short dump line before the end of the record";
                return false;
            }
        } else if (k + 1 == lines.size()) {
            error = "a record that ends on a full dump line";
            return false;
        }
    }
    return true;
}

}  // namespace

// An empty log passes with no records; after a failure, records keeps those decoded before it.
bool ParseLog(const std::string& log, std::vector<ParsedLogRecord>& records, std::string& error)
{
    const std::string rule = std::string(82, '-') + "\r\n\r\n";
    records.clear();
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find(rule, start);
        if (end == std::string::npos) {
            error = "the file ends inside a record at byte " + std::to_string(start);
            return false;
        }
        ParsedLogRecord record;
        if (!ParseRecord(log.substr(start, end - start), record, error)) {
            // The failed record is not stored yet, so its 1-based number is the size plus one.
            error += " (record " + std::to_string(records.size() + 1) + " at byte " + std::to_string(start) + ")";
            return false;
        }
        records.push_back(std::move(record));
        start = end + rule.size();
    }
    return true;
}
