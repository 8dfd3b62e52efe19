// Builds a log record in memory with table-driven digits and appends it with one write.
#include "packet/PacketLog.h"

#include <algorithm>

#include "packet/FileAppend.h"
#include "packet/TerminalText.h"
#include "platform/FileNotices.h"

namespace {

constexpr std::size_t kBytesPerLine = 18;
constexpr char kHexDigits[] = "0123456789abcdef";
// Six spaces, a TAB, the column numbers "01 " to "18 ", the line end and an empty line.
constexpr std::string_view kColumnHeader =
    "      \t01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 \r\n\r\n";

// A text of the record (plug-in and catalogue texts among them), which a terminal may show: control
// bytes, line breaks, C1 and invalid UTF-8 escaped as \xNN. TABs stay, as the detail line
// separates its fields with them.
void AppendText(std::string& out, std::string_view text)
{
    AppendEscaped(out, text, KeepTab::Yes);
}

// The character column: "." for every byte outside 0x20 to 0x7E, as tcpdump -X shows them.
char Shown(unsigned char byte)
{
    return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
}

// "%06zu\t": at least six decimal digits, zero-padded.
void AppendLabel(std::string& out, std::size_t position)
{
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + position % 10);
        position /= 10;
    } while (position != 0);
    for (std::size_t pad = count; pad < 6; ++pad)
        out += '0';
    while (count > 0)
        out += digits[--count];
    out += '\t';
}

void AppendCharacters(std::string& out, std::string_view bytes)
{
    for (const char c : bytes)
        out += Shown(static_cast<unsigned char>(c));
}

// One full dump line: label, 18 hex groups, TAB, 18 characters, CR LF, built in one piece.
constexpr std::size_t kFullLineBytes = 7 + kBytesPerLine * 3 + 1 + kBytesPerLine + 2;

void AppendFullLine(std::string& out, const unsigned char* bytes, std::size_t position)
{
    char line[kFullLineBytes];
    char* p = line;
    if (position < 1000000) {
        for (int digit = 5; digit >= 0; --digit) {
            p[digit] = static_cast<char>('0' + position % 10);
            position /= 10;
        }
        p[6] = '\t';
        p += 7;
    } else {
        AppendLabel(out, position);  // a longer label than any datagram of the receive buffer needs
    }
    for (std::size_t i = 0; i < kBytesPerLine; ++i) {
        *p++ = kHexDigits[bytes[i] >> 4];
        *p++ = kHexDigits[bytes[i] & 0x0F];
        *p++ = ' ';
    }
    *p++ = '\t';
    for (std::size_t i = 0; i < kBytesPerLine; ++i)
        *p++ = Shown(bytes[i]);
    *p++ = '\r';
    *p++ = '\n';
    out.append(line, static_cast<std::size_t>(p - line));
}

}  // namespace

void AppendLogRecord(std::string& out, const LogRecordFields& fields, std::string_view datagram)
{
    const std::size_t needed =
        out.size() + 256 + EscapedSizeBound(fields.detail.size()) + datagram.size() * 4 + datagram.size() / kBytesPerLine * 10;
    if (out.capacity() < needed)
        out.reserve(std::max(needed, out.capacity() * 2));  // grows geometrically while records gather
    out += "Time/Date(";
    AppendText(out, fields.time);
    out += ")\t\tProtocol/Number(";
    AppendText(out, fields.protocol);
    out += ")\r\nSource(";
    AppendText(out, fields.source);
    out += ")\t\t\tDestination(";
    AppendText(out, fields.destination);
    out += ")\r\n";
    if (fields.detail.empty()) {
        out += "\r\n";
    } else {
        AppendText(out, fields.detail);
        out += "\r\n\r\n";
    }
    out += kColumnHeader;

    const auto* bytes = reinterpret_cast<const unsigned char*>(datagram.data());
    const std::size_t full = datagram.size() - datagram.size() % kBytesPerLine;
    for (std::size_t k = 0; k < full; k += kBytesPerLine)
        AppendFullLine(out, bytes + k, k + 1);
    // The last line starts with its label too, also when no byte is left for it.
    AppendLabel(out, full + 1);
    for (std::size_t k = full; k < datagram.size(); ++k) {
        out += kHexDigits[bytes[k] >> 4];
        out += kHexDigits[bytes[k] & 0x0F];
        out += ' ';
    }
    const std::size_t rest = datagram.size() % kBytesPerLine;
    out.append((kBytesPerLine - rest) * 3, ' ');
    out += '\t';
    AppendCharacters(out, datagram.substr(datagram.size() - rest));
    out += "\r\n";
    out.append(82, '-');
    out += "\r\n\r\n";
}

std::string FormatLogRecord(const LogRecordFields& fields, std::string_view datagram)
{
    std::string out;
    AppendLogRecord(out, fields, datagram);
    return out;
}

void WriteLogRecord(const std::string& path, const LogRecordFields& fields, std::string_view datagram)
{
    std::string refusal;
    if (!AppendToFile(path, FormatLogRecord(fields, datagram), &refusal) && !refusal.empty())
        FileNotices::Shared().Report(FileNotices::Kind::Refused, "log file " + path + " is not used: " + refusal);
}
