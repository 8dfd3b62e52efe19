// Rule-file reading and matching: comment, "(Empty)" and empty lines are skipped, values are whole lines.
#include "packet/FilterRules.h"

#include "packet/LineReader.h"
#include "platform/FileNotices.h"

namespace {

// True for a line that carries a value: not a comment, not the "(Empty)" placeholder, not empty.
bool IsValueLine(const std::string& line)
{
    // The placeholder must match whole: "(Empty) " with a trailing space is a value.
    if (line.empty() || line == "(Empty)")
        return false;
    // compare stops at the end of a shorter line, so a lone "/" differs from "//" and counts as a
    // value, as does " //" with a leading space.
    return line.compare(0, 2, "//") != 0;
}

}  // namespace

std::string RuleFilePath(const std::string& fileName)
{
    return std::string(kFilterFolder) + fileName;
}

RuleValues ReadRuleValues(const std::string& path)
{
    RuleValues rule;
    LineReader reader(path);
    rule.opened = reader.IsOpen();
    // A missing file keeps its meaning; one that exists but cannot be used is said, not obeyed silently.
    if (!rule.opened && !reader.IsMissing())
        FileNotices::Shared().Report(FileNotices::Kind::Failed,
                                     "rule file " + path + " cannot be read: " + reader.Refusal());
    std::string line;
    while (reader.Next(line)) {
        if (!IsValueLine(line))
            continue;
        // A repeated line is held once in index but stays twice in values.
        rule.index.insert(line);
        rule.values.push_back(line);
    }
    return rule;
}

RuleValues ReadTextRuleValues(const std::string& path)
{
    RuleValues rule = ReadRuleValues(path);
    // Built only after values is complete; copies of the rule share this one search.
    rule.search = std::make_shared<const TextSearch>(rule.values);
    return rule;
}

bool PassesFieldRule(const RuleValues& rule, const std::string& fieldText)
{
    // Tested before values, because an unopened file has none either and would otherwise pass as
    // unrestricted.
    if (!rule.opened)
        return false;
    return rule.values.empty() || rule.index.count(fieldText) != 0;
}

bool PassesTextRule(const RuleValues& rule, std::string_view datagram)
{
    // Unlike a field file, a text file that did not open restricts nothing.
    if (!rule.opened || rule.values.empty())
        return true;
    if (rule.search)
        return rule.search->FindsAny(datagram);
    // Reached for a rule that came from ReadRuleValues, which leaves search null.
    return TextSearch(rule.values).FindsAny(datagram);
}

const std::string* FieldTexts(const FilterFields& fields, std::size_t index)
{
    // The order must match kFieldRuleFiles, and index must be below 5. The result points into
    // fields, so it lives no longer than they do.
    const std::string* texts[] = {&fields.protocolNumber, &fields.source, &fields.sourcePort, &fields.destination,
                                  &fields.destinationPort};
    return texts[index];
}

std::string HexText(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(bytes.size() * 2, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Where char is signed, byte 0xE4 would be -28 and shift to a negative index; unsigned, it
        // gives 14 and 4, "E4".
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[2 * i] = kDigits[byte >> 4];
        text[2 * i + 1] = kDigits[byte & 0x0F];
    }
    return text;
}

int CheckRuleFile(const std::string& fileName, const std::string& fieldText)
{
    return PassesFieldRule(ReadRuleValues(RuleFilePath(fileName)), fieldText) ? 1 : 0;
}

bool ApplyFilter(const FilterFields& fields, std::string_view datagram)
{
    for (std::size_t i = 0; i < std::size(kFieldRuleFiles); ++i) {
        // Each call reads its file afresh, and a failure leaves the later files unopened.
        if (CheckRuleFile(kFieldRuleFiles[i], *FieldTexts(fields, i)) == 0)
            return false;
    }
    return PassesTextRule(ReadTextRuleValues(RuleFilePath(kTextRuleFile)), datagram);
}

const char* CommentOfRuleFile(std::string_view fileName)
{
    for (const RuleFileComment& file : kRuleFileComments)
        if (fileName == file.fileName)
            return file.comment;
    return "";
}

std::string RuleFileHeader(std::string_view comment)
{
    // Every header line is either a "//" comment or empty, so IsValueLine skips them all and a
    // file with just this header holds no values.
    std::string header = "// Filter Rules\r\n// Halvern - IPv4 packet monitor\r\n";
    header += comment;
    header += "\r\n\r\n";
    return header;
}
