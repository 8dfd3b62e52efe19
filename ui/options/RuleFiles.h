// The Filter page's rule files: which list goes to which file, reading them and writing them back.
#pragma once

#include <array>
#include <string>
#include <vector>

// The six rule lists, in the order in which they are loaded and saved.
enum class RuleList { Text, SourcePort, SourceIp, Protocol, DestinationPort, DestinationIp };
inline constexpr std::size_t kRuleListCount = 6;

struct RuleListSpec {
    RuleList list;
    const char* fileName;  // under Resource/Filter
    const char* comment;   // the header's third line
    int listId;            // its list control on the page
    int dropId;            // its drop button
};

const std::array<RuleListSpec, kRuleListCount>& RuleListSpecs();
const RuleListSpec& SpecOf(RuleList list);

// The placeholder entry that Add makes: never written, skipped when read.
inline constexpr const char* kEmptyEntry = "(Empty)";

// The bytes of a rule file as the page writes it: the header (two common comment lines, the file's
// own comment line, an empty line), one line per entry that is neither empty nor "(Empty)", and a
// final empty line; every line ends with CR LF.
std::string RuleFileBytes(const RuleListSpec& spec, const std::vector<std::string>& entries);

// The entries of a rule file in file order: not comments ("//" first), not "(Empty)", not empty.
// A missing file is created empty; a file that can be neither read nor created gives no entries.
std::vector<std::string> LoadRuleFile(const std::string& path);
// Replaces the file with bytes (written beside it, then renamed over it, so a reader never finds
// the file missing or half written). False when it could not be written; error (when given) then
// receives the reason (the system's text for the failing step).
bool WriteRuleFile(const std::string& path, const std::string& bytes, std::string* error = nullptr);
