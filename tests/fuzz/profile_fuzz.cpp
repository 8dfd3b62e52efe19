// Fuzz target of the profile reader and writer: a parsed file written back reads back the same, and Set then Get.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "settings/CSettingsStore.h"
#include "tests/fuzz/support/FuzzScratch.h"
#include "platform/IniFile.h"

namespace {

// Caps each candidate list. With the section and key under test added, CheckSet compares at most
// 49 × 49 = 2,401 pairs for one input.
constexpr std::size_t kMaxNames = 48;

// Aborting makes the fuzzer keep the input as a crash. The names are printed as C strings, so one
// holding a NUL byte shows only up to it.
[[noreturn]] void Fault(const char* what, const std::string& section, const std::string& key)
{
    std::fprintf(stderr, "profile fuzz: %s (section '%s', key '%s')\n", what, section.c_str(), key.c_str());
    std::abort();
}

// The key candidates of a file: the blank-trimmed text before '=' of each line.
std::vector<std::string> KeyCandidates(std::string_view bytes)
{
    // The set drops duplicates, so the cap counts distinct keys.
    std::set<std::string> keys;
    std::size_t pos = 0;
    while (pos < bytes.size() && keys.size() < kMaxNames) {
        std::size_t lf = bytes.find('\n', pos);
        std::string_view line = bytes.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        // Only the first '=' counts: "a=b=c" gives "a". A candidate need not be a real key,
        // because a name that is missing must be missing on both sides of a comparison too.
        if (std::size_t eq = line.find('='); eq != std::string_view::npos)
            keys.emplace(TrimBlanks(line.substr(0, eq)));
        // A last line without a line feed is still taken: in "a=1\nb=2" the second pass starts at
        // 4, reads "b=2" and stops here.
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
    return {keys.begin(), keys.end()};
}

std::vector<std::string> SectionCandidates(const IniDocument& document)
{
    std::set<std::string> names;
    for (std::string& name : document.Sections()) {
        if (names.size() == kMaxNames)
            break;
        names.insert(std::move(name));
    }
    return {names.begin(), names.end()};
}

// Names that a "[name]" line or a "key=value" line can carry and give back unchanged.
bool UsableSection(const std::string& name)
{
    return !name.empty() && TrimBlanks(name).size() == name.size() &&
           name.find_first_of(std::string("[]\r\n", 4)) == std::string::npos;
}

// '[' is refused only in front, where the line would look like a section header; "a[b" passes. A
// '=' would end the key early: key "a=b" with value "c" would read as "a" with "b=c".
bool UsableKey(const std::string& name)
{
    return !name.empty() && TrimBlanks(name).size() == name.size() && name.front() != '[' &&
           name.find_first_of(std::string("=\r\n", 3)) == std::string::npos;
}

// CheckSet uses this to exempt the key it has just set under any spelling: after setting "Key", a
// changed "KEY" is no fault. The casts matter because tolower is undefined for negative char
// values.
bool SameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The input bytes themselves are not compared with the written text, so Serialize may tidy the
// layout, but its own output must then stay stable.
void CheckRoundTrip(const IniDocument& document, const std::vector<std::string>& sections,
                    const std::vector<std::string>& keys)
{
    const std::string written = document.Serialize();
    const IniDocument again = IniDocument::Parse(written);
    if (again.Sections() != document.Sections())
        Fault("sections differ after Serialize and Parse", {}, {});
    // Covers the whole text, including names that the capped candidate lists leave out.
    if (again.Serialize() != written)
        Fault("Serialize of the read-back document differs", {}, {});
    for (const std::string& section : sections)
        for (const std::string& key : keys)
            if (document.Get(section, key) != again.Get(section, key))
                Fault("value differs after Serialize and Parse", section, key);
}

// Takes the document by value, so Set works on a copy and the caller's parsed document stays
// unchanged.
void CheckSet(IniDocument document, const std::vector<std::string>& sections, const std::vector<std::string>& keys,
              const std::string& section, const std::string& key, const std::string& value)
{
    const std::optional<std::string> stored = StorableIniValue(value);
    if (!stored) {
        // A refusal is accepted only for a value with CR, LF or NUL. The explicit length 3 keeps
        // the NUL in the search set; without it the literal would end there.
        if (value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos)
            Fault("a value without line breaks or NUL bytes was refused", section, key);
        return;
    }
    const IniDocument before = document;
    document.Set(section, key, *stored);
    // Compared with the original value, not the stored form, so any change StorableIniValue makes
    // must be undone by Get. A missing key also fails.
    if (document.Get(section, key) != value)
        Fault("Get after Set differs", section, key);
    const IniDocument reread = IniDocument::Parse(document.Serialize());
    if (reread.Get(section, key) != value)
        Fault("Get after Set, Serialize and Parse differs", section, key);
    // Every other key keeps its value.
    for (const std::string& s : sections)
        for (const std::string& k : keys)
            if (!(SameNoCase(s, section) && SameNoCase(k, key)) && before.Get(s, k) != document.Get(s, k))
                Fault("Set changed another key", s, k);
}

// The same through the files: the atomic write, the shared parse cache and the settings store.
void CheckFiles(const FuzzScratch& scratch, std::string_view bytes, const std::string& section,
                const std::string& key, const std::string& value)
{
    const std::string path = scratch.Path() + "/profile.ini";
    FuzzScratch::WriteFile(path, bytes);
    const std::optional<std::string> stored = StorableIniValue(value);
    if (!stored)
        return;
    if (!IniWriteString(path, section, key, *stored))
        Fault("IniWriteString failed", section, key);
    // IniReadString is expected to return at most 4,094 bytes: of a 5,000-byte value, the first
    // 4,094. The direct read of the file below checks that all of it was written.
    if (IniReadString(path, section, key) != value.substr(0, 4094))
        Fault("IniReadString after IniWriteString differs", section, key);
    const std::optional<std::string> onDisk = ReadWholeFile(path);
    if (!onDisk || IniDocument::Parse(*onDisk).Get(section, key) != value)
        Fault("the written file reads back differently", section, key);

    // The settings store takes names without '=', brackets, line breaks or NUL.
    if (key.find_first_of(std::string("=[]\r\n\0", 6)) != std::string::npos)
        return;
    const CSettingsStore settings(path);
    const bool storable = value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
    // Checked both ways: SetString must take every storable value and refuse every other.
    if (settings.SetString(key, value) != storable)
        Fault(storable ? "SetString refused a storable text" : "SetString took an unstorable text", "Halvern", key);
    // Values of 4,095 bytes or more are left out here, so only their acceptance by SetString is
    // checked.
    if (storable && value.size() < 4095 && settings.GetString(key) != value)
        Fault("GetString after SetString differs", "Halvern", key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzScratch scratch;
    FuzzedDataProvider input(data, size);
    // The order of these reads decides which input bytes become which field; changing it gives
    // saved inputs another meaning.
    const std::string section = input.ConsumeRandomLengthString(64);
    const std::string key = input.ConsumeRandomLengthString(64);
    const std::string value = input.ConsumeRandomLengthString(8192);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    const IniDocument document = IniDocument::Parse(bytes);
    std::vector<std::string> sections = SectionCandidates(document);
    std::vector<std::string> keys = KeyCandidates(bytes);
    // Runs before the names are checked, so an input with an unusable section or key still tests
    // the parser.
    CheckRoundTrip(document, sections, keys);

    if (!UsableSection(section) || !UsableKey(key))
        return 0;
    // Adding both names lets CheckSet also look up the new key in other sections and other keys in
    // this section, even when the file had neither.
    sections.push_back(section);
    keys.push_back(key);
    CheckSet(document, sections, keys, section, key, value);
    CheckFiles(scratch, bytes, section, key, value);
    return 0;
}
