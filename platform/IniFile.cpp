// Private-profile parsing, in-place key writes, atomic file replacement and the shared parse cache.
#include "platform/IniFile.h"

#include "platform/FileChangeMonitor.h"
#include "platform/FileNotices.h"
#include "platform/FileTrust.h"
#include "platform/ReadRegularFile.h"
#include "platform/WriteAll.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <mutex>

namespace {

constexpr std::size_t kProfileBufferSize = 4095;

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    std::string_view t = TrimBlanks(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return TrimBlanks(t.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view rawValue;
};

std::optional<KeyLine> SplitKeyLine(std::string_view line)
{
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    std::string_view key = TrimBlanks(line.substr(0, eq));
    if (key.empty())
        return std::nullopt;
    return KeyLine{key, line.substr(eq + 1)};
}

}  // namespace

std::string_view TrimBlanks(std::string_view text)
{
    const char* blanks = " \t";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string UnquoteValue(std::string_view raw)
{
    std::string_view v = TrimBlanks(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

IniDocument IniDocument::Parse(std::string_view bytes)
{
    IniDocument doc;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t lf = bytes.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
        std::string_view line = bytes.substr(pos, end - pos);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        doc.m_lines.push_back(Line{std::string(line)});
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
    return doc;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const
{
    bool inSection = false;
    for (const Line& line : m_lines) {
        if (auto name = SectionName(line.text)) {
            if (inSection)
                return std::nullopt;  // the first section of that name is the one that counts
            inSection = EqualsNoCase(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (auto kv = SplitKeyLine(line.text); kv && EqualsNoCase(kv->key, key))
            return UnquoteValue(kv->rawValue);
    }
    return std::nullopt;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
    std::string newLine;
    newLine.reserve(key.size() + 1 + value.size());
    newLine.append(key).append(1, '=').append(value);
    bool inSection = false;
    std::size_t lastContent = 0;  // last non-empty line of the section (its header at first)
    bool found = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const std::string& text = m_lines[i].text;
        if (auto name = SectionName(text)) {
            if (inSection)
                break;
            if (EqualsNoCase(*name, section)) {
                inSection = true;
                found = true;
                lastContent = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (auto kv = SplitKeyLine(text); kv && EqualsNoCase(kv->key, key)) {
            m_lines[i].text = newLine;
            return;
        }
        if (!TrimBlanks(text).empty())
            lastContent = i;
    }
    if (found) {
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(lastContent + 1), Line{newLine});
        return;
    }
    // A trailing empty line (from a final line end) stays last; the section goes before it.
    while (!m_lines.empty() && m_lines.back().text.empty())
        m_lines.pop_back();
    std::string header;
    header.reserve(section.size() + 2);
    header.append(1, '[').append(section).append(1, ']');
    m_lines.push_back(Line{std::move(header)});
    m_lines.push_back(Line{newLine});
}

std::vector<std::string> IniDocument::Sections() const
{
    std::vector<std::string> names;
    for (const Line& line : m_lines)
        if (auto name = SectionName(line.text))
            names.emplace_back(*name);
    return names;
}

std::string IniDocument::Serialize() const
{
    std::string out;
    std::size_t total = 0;
    for (const Line& line : m_lines)
        total += line.text.size() + 2;
    out.reserve(total);
    for (const Line& line : m_lines) {
        out += line.text;
        out += "\r\n";
    }
    return out;
}

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    // O_NONBLOCK: a FIFO planted at the path must not hold the reader up; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> data = ReadRegularFile(fd);
    ::close(fd);
    return data;
}

std::optional<std::string> ReadTrustedWholeFile(const std::string& path, std::string* refusal)
{
    TrustedFile file = OpenTrustedFile(path, O_RDONLY);
    if (file.fd < 0) {
        if (refusal != nullptr)
            *refusal = file.refusal;
        return std::nullopt;
    }
    std::optional<std::string> data = ReadRegularFile(file.fd);
    ::close(file.fd);
    return data;
}

namespace {

std::string FolderOfPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file path finally names: symbolic links at its end are followed (at most 40, as the kernel
// does), a relative link from its own folder. The folders on the way are left as they are.
std::string FinalTarget(std::string path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return path;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : FolderOfPath(path) + "/" + target;
    }
    return path;
}

// Makes a rename in folder durable.
bool SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& linkPath, std::string_view bytes)
{
    // A path that is a symbolic link (settings kept with other dotfiles in a repository) stays one:
    // the file it names is replaced, in that file's own folder.
    const std::string path = FinalTarget(linkPath);
    // A file made read-only stays as it is: renaming over it would ignore its mode. Root passes
    // every access check, so for root a file without any write bit counts as read-only too.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 &&
        ((existing.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
        return false;
    std::string sibling = path + ".XXXXXX";
    int fd = ::mkstemp(sibling.data());
    if (fd < 0)
        return false;
    // Keep the mode of the file being replaced; a new file gets the usual 0666 less umask.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    // On disk before it takes the name, so a power cut leaves the old file or the new one, never an
    // empty one; the folder after, so the new name itself survives.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(sibling.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(sibling.c_str());
    else
        SyncFolder(FolderOfPath(path));
    return ok;
}

namespace {

struct CacheEntry {
    std::uint64_t generation = 0;
    bool trusted = false;  // read through OpenTrustedFile
    std::shared_ptr<const IniDocument> document;
};

struct Cache {
    std::mutex mutex;
    std::unordered_map<std::string, CacheEntry> entries;
};

Cache& SharedCache()
{
    static Cache cache;
    return cache;
}

const std::shared_ptr<const IniDocument>& EmptyDocument()
{
    static const std::shared_ptr<const IniDocument> empty = std::make_shared<IniDocument>();
    return empty;
}

}  // namespace

std::shared_ptr<const IniDocument> IniCache::Load(const std::string& path, const char* trustedAs)
{
    const bool trusted = trustedAs != nullptr;
    Cache& cache = SharedCache();
    // The generation is taken before the file is read: a change during the read moves it on, so the
    // next load reads again.
    const std::uint64_t generation = FileChangeMonitor::Shared().Generation(path);
    {
        std::lock_guard lock(cache.mutex);
        auto it = cache.entries.find(path);
        if (it != cache.entries.end() && it->second.generation == generation && it->second.trusted == trusted)
            return it->second.document;
    }
    std::optional<std::string> bytes;
    if (trusted) {
        // A refused file reads as empty, as a missing one does, and is said once.
        std::string refusal;
        bytes = ReadTrustedWholeFile(path, &refusal);
        if (!refusal.empty())
            FileNotices::Shared().Report(FileNotices::Kind::Refused,
                                         std::string(trustedAs) + " " + path + " is not used: " + refusal);
    } else {
        bytes = ReadWholeFile(path);
    }
    auto document = bytes ? std::make_shared<const IniDocument>(IniDocument::Parse(*bytes)) : EmptyDocument();
    std::lock_guard lock(cache.mutex);
    cache.entries[path] = CacheEntry{generation, trusted, document};
    return document;
}

namespace {

// The documents this thread read last, each behind its file's registration with the monitor:
// inside a FileChangeMonitor::Batch (the receive thread's datagram), an unchanged file is found
// again without a lock. Only the shared cache's document is ever kept, so both agree.
class ThreadDocuments {
public:
    // The reference stays valid until this thread asks for this path again or for kEntries others.
    const std::shared_ptr<const IniDocument>& Get(const std::string& path, const char* trustedAs)
    {
        const bool trusted = trustedAs != nullptr;
        auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const std::optional<Entry>& e) {
            return e && e->file.Path() == path && (e->trustedAs != nullptr) == trusted;
        });
        if (entry == m_entries.end()) {
            entry = m_entries.begin() + static_cast<std::ptrdiff_t>(m_nextReplaced);
            m_nextReplaced = (m_nextReplaced + 1) % kEntries;
            entry->emplace(Entry{FileChangeMonitor::Registration(path), trustedAs, 0, nullptr});
        }
        return Renew(**entry);
    }

private:
    static constexpr std::size_t kEntries = 4;
    struct Entry {
        FileChangeMonitor::Registration file;
        const char* trustedAs;
        std::uint64_t generation;
        std::shared_ptr<const IniDocument> document;
    };

    const std::shared_ptr<const IniDocument>& Renew(Entry& entry)
    {
        const std::string& path = entry.file.Path();
        // Taken before the shared cache is asked: a change in between only makes the next call ask again.
        const std::uint64_t generation = FileChangeMonitor::Shared().Generation(entry.file);
        if (!entry.document || entry.generation != generation) {
            entry.document = IniCache::Load(path, entry.trustedAs);
            entry.generation = generation;
        }
        return entry.document;
    }

    std::array<std::optional<Entry>, kEntries> m_entries;
    std::size_t m_nextReplaced = 0;
};

thread_local ThreadDocuments t_documents;

}  // namespace

void IniCache::Invalidate(const std::string& path)
{
    FileChangeMonitor::Shared().Touch(path);
    Cache& cache = SharedCache();
    std::lock_guard lock(cache.mutex);
    cache.entries.erase(path);
}

const std::shared_ptr<const IniDocument>& IniCache::ForThisThread(const std::string& path, const char* trustedAs)
{
    return t_documents.Get(path, trustedAs);
}

std::string IniReadString(const std::string& path, std::string_view section, std::string_view key,
                              const char* trustedAs)
{
    return IniValue(*t_documents.Get(path, trustedAs), section, key);
}

std::string IniValue(const IniDocument& document, std::string_view section, std::string_view key)
{
    std::optional<std::string> value = document.Get(section, key);
    if (!value)
        return {};
    if (value->size() > kProfileBufferSize - 1)
        value->resize(kProfileBufferSize - 1);
    // The text ends at its first zero byte, as a read into a zeroed buffer would: no caller ever
    // gets a text whose C string (a plug-in path, a URL) says something else than the text.
    if (std::size_t nul = value->find('\0'); nul != std::string::npos)
        value->resize(nul);
    return *value;
}

bool IniWriteString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value)
{
    return IniUpdate(path, [&](IniDocument& doc) {
        doc.Set(section, key, value);
        return true;
    });
}

bool IniUpdate(const std::string& path, const std::function<bool(IniDocument&)>& edit)
{
    // Writers of one file take turns, in this process (the mutex) and across processes (an advisory
    // lock on the file's folder, which the atomic replace leaves in place), so no write is lost
    // between read and rename.
    static std::mutex writeMutex;
    std::lock_guard lock(writeMutex);
    const std::string folder = FileChangeMonitor::FolderOf(path);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0)
        while (::flock(folderFd, LOCK_EX) != 0 && errno == EINTR) {
        }
    struct FolderUnlock {
        int fd;
        ~FolderUnlock()
        {
            if (fd >= 0)
                ::close(fd);  // closing releases the lock
        }
    } unlock{folderFd};

    std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes && ::access(path.c_str(), F_OK) == 0)
        return false;  // it exists but cannot be read: rewriting it would lose its other keys
    IniDocument doc = bytes ? IniDocument::Parse(*bytes) : IniDocument();
    if (!edit(doc))
        return true;
    const bool written = ReplaceFileAtomically(path, doc.Serialize());
    // The next read parses the file again, so a write by anyone else right after ours is not hidden.
    IniCache::Invalidate(path);
    return written;
}

std::optional<std::string> StorableIniValue(std::string_view value)
{
    // A value read back ends at its first NUL byte, so a NUL could not come back either.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return std::nullopt;
    const bool edgeBlank = !value.empty() && (TrimBlanks(value).size() != value.size());
    const bool enclosed = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                          value.back() == value.front();
    if (!edgeBlank && !enclosed)
        return std::string(value);
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted.append(1, '"').append(value).append(1, '"');
    return quoted;
}
