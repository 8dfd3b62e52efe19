// The six rule files of Resource/Filter that decide which datagrams are listed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "packet/TextSearch.h"

// The decoded texts the five field files are compared with (dotted addresses, decimal numbers).
struct FilterFields {
    std::string protocolNumber;
    std::string source;
    std::string sourcePort;
    std::string destination;
    std::string destinationPort;
};

// The folder of the rule files, relative to the working directory.
inline constexpr const char* kFilterFolder = "Resource/Filter/";

// The value lines of one rule file, in file order: not comments, not "(Empty)", not empty.
struct RuleValues {
    bool opened = false;                   // the file could be opened
    std::vector<std::string> values;       // in file order (searched by the text rule)
    std::unordered_set<std::string> index;  // the same values, for the exact-line field checks
    std::shared_ptr<const TextSearch> search;  // the same values, for the text rule (text.txt only)
};

// Reads Resource/Filter/<fileName> (any folder when path is a full path) into its value lines.
RuleValues ReadRuleValues(const std::string& path);
// The same with the search of the text rule built, once per read of the file.
RuleValues ReadTextRuleValues(const std::string& path);
// The path of a rule file given by name.
std::string RuleFilePath(const std::string& fileName);

// A field rule passes when the file has no values or lists fieldText exactly; a file that could not
// be opened fails.
bool PassesFieldRule(const RuleValues& rule, const std::string& fieldText);
// The text rule passes when the file is missing, has no values, or has a value whose bytes occur in
// the datagram (a raw byte search finds exactly the byte-aligned hits of a HexText search). One
// pass over the datagram with the rule's search (built here when the rule has none).
bool PassesTextRule(const RuleValues& rule, std::string_view datagram);

// The names of the five field files in checking order, and of the text file.
inline constexpr const char* kFieldRuleFiles[] = {"protocol.txt", "src_ip.txt", "src_port.txt", "dest_ip.txt",
                                                  "dest_port.txt"};
inline constexpr const char* kTextRuleFile = "text.txt";

// Each rule file with the comment line that names its field, the third line of its header.
struct RuleFileComment {
    const char* fileName;
    const char* comment;
};
inline constexpr RuleFileComment kRuleFileComments[] = {
    {"text.txt", "// Look for 'Text' into the buffer"},
    {"protocol.txt", "// Check 'Protocol'"},
    {"src_ip.txt", "// Check 'Source IP'"},
    {"src_port.txt", "// Check 'Source Port'"},
    {"dest_ip.txt", "// Check 'Destination IP'"},
    {"dest_port.txt", "// Check 'Destination Port'"},
};
// The comment line of the rule file with that name (empty for any other name).
const char* CommentOfRuleFile(std::string_view fileName);
// The header every written rule file starts with: two fixed lines, the comment line and an empty line.
std::string RuleFileHeader(std::string_view comment);
// The field texts in the order of kFieldRuleFiles.
const std::string* FieldTexts(const FilterFields& fields, std::size_t index);

// Each byte as two uppercase hexadecimal digits, no separators: "GET" gives "474554".
std::string HexText(std::string_view bytes);

// 1 when Resource/Filter/<fileName> has no value lines or lists fieldText exactly; 0 when it
// lists other values only or cannot be opened.
int CheckRuleFile(const std::string& fileName, const std::string& fieldText);

// True when every field file passes (checked in order, stopping at the first failure) and
// text.txt is missing, has no values, or has a value whose bytes occur in the datagram.
bool ApplyFilter(const FilterFields& fields, std::string_view datagram);
