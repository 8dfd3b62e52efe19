// Builds a log record in memory and appends it with one write.
#include "PacketLog.h"

#include <cstdio>

#include "FileAppend.h"

namespace {

constexpr std::size_t kBytesPerLine = 18;

// Text as a text-mode file writes it: every LF becomes CR LF.
void AppendText(std::string& out, std::string_view text)
{
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
}

void AppendLabel(std::string& out, std::size_t position)
{
    char label[24];
    std::snprintf(label, sizeof label, "%06zu\t", position);
    out += label;
}

void AppendCharacters(std::string& out, std::string_view bytes)
{
    for (const char c : bytes)
        out += static_cast<unsigned char>(c) < 0x20 ? '.' : c;
}

}  // namespace

std::string FormatLogRecord(const LogRecordFields& fields, std::string_view datagram)
{
    std::string out;
    out.reserve(256 + datagram.size() * 4 + datagram.size() / kBytesPerLine * 10);
    AppendText(out, "Time/Date(" + fields.time + ")\t\tProtocol/Number(" + fields.protocol + ")\n");
    AppendText(out, "Source(" + fields.source + ")\t\t\tDestination(" + fields.destination + ")\n");
    AppendText(out, fields.detail.empty() ? std::string("\n") : fields.detail + "\n\n");
    out += "      \t";
    for (int column = 1; column <= static_cast<int>(kBytesPerLine); ++column) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d ", column);
        out += number;
    }
    out += "\r\n\r\n";

    static constexpr char kDigits[] = "0123456789abcdef";
    AppendLabel(out, 1);
    for (std::size_t k = 1; k <= datagram.size(); ++k) {
        const auto byte = static_cast<unsigned char>(datagram[k - 1]);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
        out += ' ';
        if (k % kBytesPerLine == 0) {
            out += '\t';
            AppendCharacters(out, datagram.substr(k - kBytesPerLine, kBytesPerLine));
            out += "\r\n";
            AppendLabel(out, k + 1);
        }
    }
    const std::size_t rest = datagram.size() % kBytesPerLine;
    out.append((kBytesPerLine - rest) * 3, ' ');
    out += '\t';
    AppendCharacters(out, datagram.substr(datagram.size() - rest));
    out += "\r\n";
    out.append(82, '-');
    out += "\r\n\r\n";
    return out;
}

void WriteLogRecord(const std::string& path, const LogRecordFields& fields, std::string_view datagram)
{
    AppendToFile(path, FormatLogRecord(fields, datagram));
}
