// Rule-file reading and matching: comment, "(Empty)" and empty lines are skipped, values are whole lines.
#include "FilterRules.h"

#include "LineReader.h"

namespace {

// True for a line that carries a value: not a comment, not the "(Empty)" placeholder, not empty.
bool IsValueLine(const std::string& line)
{
    if (line.empty() || line == "(Empty)")
        return false;
    return line.compare(0, 2, "//") != 0;
}

LineReader OpenRuleFile(const std::string& fileName)
{
    return LineReader(std::string(kFilterFolder) + fileName, LineReader::CrPolicy::OneBeforeLf);
}

}  // namespace

std::string HexText(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(bytes.size() * 2, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[2 * i] = kDigits[byte >> 4];
        text[2 * i + 1] = kDigits[byte & 0x0F];
    }
    return text;
}

int CheckRuleFile(const std::string& fileName, const std::string& fieldText)
{
    LineReader reader = OpenRuleFile(fileName);
    if (!reader.IsOpen())
        return 0;
    bool anyValue = false;
    std::string line;
    while (reader.Next(line)) {
        if (!IsValueLine(line))
            continue;
        if (line == fieldText)
            return 1;
        anyValue = true;
    }
    return anyValue ? 0 : 1;
}

bool ApplyFilter(const FilterFields& fields, std::string_view datagram)
{
    const std::pair<const char*, const std::string*> checks[] = {
        {"protocol.txt", &fields.protocolNumber}, {"src_ip.txt", &fields.source},
        {"src_port.txt", &fields.sourcePort},     {"dest_ip.txt", &fields.destination},
        {"dest_port.txt", &fields.destinationPort},
    };
    for (const auto& [file, text] : checks) {
        if (CheckRuleFile(file, *text) == 0)
            return false;
    }

    LineReader reader = OpenRuleFile("text.txt");
    if (!reader.IsOpen())
        return true;
    bool anyValue = false;
    std::string line;
    while (reader.Next(line)) {
        if (!IsValueLine(line))
            continue;
        // A search of the raw bytes finds exactly the byte-aligned hits of the HexText search.
        if (datagram.find(line) != std::string_view::npos)
            return true;
        anyValue = true;
    }
    return !anyValue;
}
