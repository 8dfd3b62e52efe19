// INI files: sections of key=value lines, read leniently and rewritten in place.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One parsed profile file. Lines are kept as read so that writing one key leaves the rest alone.
class IniDocument {
public:
    // Splits on LF; any CRs before a line end are not part of the line.
    static IniDocument Parse(std::string_view bytes);

    // The value of key in section (both matched without regard to case), with blanks around it
    // removed and one pair of enclosing double or single quotes taken off; nothing when missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Replaces an existing key line in place, adds a missing key at the end of its section and a
    // missing section at the end of the document.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // The names of every section, in file order.
    std::vector<std::string> Sections() const;
    // Every line followed by CR LF.
    std::string Serialize() const;

private:
    struct Line {
        std::string text;
    };
    std::vector<Line> m_lines;
};

// Blanks around profile names and values: spaces and tabs.
std::string_view TrimBlanks(std::string_view text);
// A value as read: blanks trimmed and one pair of enclosing matching quotes removed.
std::string UnquoteValue(std::string_view raw);

// Reads one key the way a 4,095-byte profile buffer does: missing reads as empty, longer values
// are cut to their first 4,094 characters and every value ends at its first NUL byte.
// With trustedAs (what the file is, for the notice: "protocol catalogue"), the file is read only
// when OpenTrustedFile accepts it; a refused file reads as empty and is said once.
std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                              const char* trustedAs = nullptr);
// The same read from a document already parsed.
std::string IniValue(const IniDocument& document, std::string_view section, std::string_view key);
// Writes one key; the file is replaced atomically (a sibling is written, then renamed over it).
// Returns false when the file could not be written.
bool IniWriteString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

// Reads the file, lets edit change the parsed document and, when edit returns true, writes it back
// with one atomic replace, so several keys change together. Returns false when the file exists but
// cannot be read or cannot be written; true when written or when edit made no change.
bool IniUpdate(const std::string& path, const std::function<bool(IniDocument&)>& edit);
// The text to write so that value reads back exactly: blanks at either end or enclosing quotes get
// one pair of double quotes around the whole value. Nothing for a value with a line break, which no
// profile line can hold, or with a NUL byte, where every read stops.
std::optional<std::string> StorableIniValue(std::string_view value);

// Parsed profile files shared by every reader in the process. An entry is used again only while
// FileChangeMonitor reports the file unchanged; writes through IniWriteString replace it at once.
class IniCache {
public:
    // trustedAs as for IniReadString; it must be a text that lives as long as the program.
    static std::shared_ptr<const IniDocument> Load(const std::string& path, const char* trustedAs = nullptr);
    // The same document, kept for the calling thread behind the file's registration with the
    // monitor, so that inside a FileChangeMonitor::Batch an unchanged file costs no lock. The
    // reference holds until the thread asks for this path again or for three others.
    static const std::shared_ptr<const IniDocument>& ForThisThread(const std::string& path,
                                                                       const char* trustedAs = nullptr);
    static void Invalidate(const std::string& path);
};

// Replaces path with bytes atomically: a sibling temporary file is written and synced, then renamed
// over it, and the folder synced. When path is a symbolic link, the file it names is replaced in its
// own folder and the link stays. A read-only file (one this process may not write, or one without any write permission) is not replaced.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);
// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
// The same, opened with OpenTrustedFile; refusal (if given) says why an existing file is not read.
std::optional<std::string> ReadTrustedWholeFile(const std::string& path, std::string* refusal = nullptr);
