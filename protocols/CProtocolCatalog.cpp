// CProtocolCatalog: the five keys of a protocol number's section, read and written through the profile layer.
#include "protocols/CProtocolCatalog.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/FileNotices.h"
#include "platform/FileTrust.h"
#include "platform/IniFile.h"

namespace {

constexpr std::array<std::string_view, 5> kKeys = {"Name", "Description", "DLL", "RFC", "URL"};

// Only the "%d" form of 0 to 255 names a catalogue section: digits, no sign, no leading zero.
bool IsProtocolSection(std::string_view section)
{
    if (section.empty() || section.size() > 3)
        return false;
    if (section.size() > 1 && section.front() == '0')
        return false;
    int number = 0;
    for (char c : section) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    return number <= 255;
}

// The Name and DLL texts by protocol number of the catalogue document a thread read last, each read
// from the document once: the receive thread asks for both for every datagram.
struct NumberIndex {
    std::string path;
    std::shared_ptr<const IniDocument> document;
    std::array<std::optional<std::string>, 256> names;
    std::array<std::optional<std::string>, 256> dlls;
    // When each protocol's plug-in file was last found usable (or not): checked again a second later.
    std::array<std::chrono::steady_clock::time_point, 256> dllChecked;
    std::array<bool, 256> dllUsable;
};

constexpr const char* kCatalogueWhat = "protocol catalogue";
constexpr std::chrono::seconds kPluginRecheck{1};

// True when the plug-in a "DLL" text names may be loaded: a text with a slash names a file, which
// must be a regular file of the user's own (or root's) in folders of theirs; a refused one is said
// once. A bare name is found by the loader in the system's library folders.
bool PluginFileUsable(int protocol, const std::string& dll)
{
    if (dll.find('/') == std::string::npos)
        return true;
    TrustedFile file = OpenTrustedFile(dll, O_RDONLY);
    if (file.fd >= 0) {
        ::close(file.fd);
        return true;
    }
    // A missing file is left to the loader, which tries it again at every use.
    if (file.missing)
        return true;
    FileNotices::Shared().Report(FileNotices::Kind::Refused, "plug-in " + dll + " of protocol " +
                                                                 std::to_string(protocol) + " is not used: " + file.refusal);
    return false;
}

thread_local std::unique_ptr<NumberIndex> t_index;

}  // namespace

const std::string& CProtocolCatalog::IndexedKey(int protocol, bool dll, std::chrono::steady_clock::time_point now) const
{
    static const std::string kNone;
    if (protocol < 0 || protocol > 255)
        return kNone;  // no section of the catalogue is named so
    const std::shared_ptr<const IniDocument>& document = IniCache::ForThisThread(m_path, kCatalogueWhat);
    if (!t_index)
        t_index = std::make_unique<NumberIndex>();
    NumberIndex& index = *t_index;
    if (index.document != document || index.path != m_path) {
        index.path = m_path;
        index.document = document;
        index.names.fill(std::nullopt);
        index.dlls.fill(std::nullopt);
    }
    const auto number = static_cast<std::size_t>(protocol);
    std::optional<std::string>& value = (dll ? index.dlls : index.names)[number];
    if (!value) {
        value = IniValue(*document, std::to_string(protocol), dll ? kKeys[2] : kKeys[0]);
        if (dll)
            index.dllChecked[number] = {};
    }
    if (!dll || value->empty())
        return *value;
    // A refused plug-in leaves its protocol the built-in texts; the verdict is kept for a second,
    // so a FIFO or someone else's file costs no runner and no wait per datagram.
    if (index.dllChecked[number] == std::chrono::steady_clock::time_point{} ||
        now - index.dllChecked[number] >= kPluginRecheck) {
        index.dllUsable[number] = PluginFileUsable(protocol, *value);
        index.dllChecked[number] = now;
    }
    return index.dllUsable[number] ? *value : kNone;
}

CProtocolCatalog::CProtocolCatalog() : m_path(kDefaultPath) {}

CProtocolCatalog::CProtocolCatalog(std::string path) : m_path(std::move(path)) {}

CProtocolCatalog::~CProtocolCatalog() = default;

std::string CProtocolCatalog::ReadKey(const std::string& section, std::string_view key) const
{
    if (!IsProtocolSection(section))
        return {};
    return IniReadString(m_path, section, key, kCatalogueWhat);
}

ProtocolEntry CProtocolCatalog::GetEntry(const std::string& section) const
{
    ProtocolEntry entry;
    entry.Name = ReadKey(section, kKeys[0]);
    entry.Description = ReadKey(section, kKeys[1]);
    entry.DLL = ReadKey(section, kKeys[2]);
    entry.RFC = ReadKey(section, kKeys[3]);
    entry.URL = ReadKey(section, kKeys[4]);
    return entry;
}

void CProtocolCatalog::SetEntry(const std::string& section, const ProtocolEntry& entry) const
{
    if (!IsProtocolSection(section))
        return;
    const std::array<const std::string*, 5> values = {&entry.Name, &entry.Description, &entry.DLL, &entry.RFC,
                                                      &entry.URL};
    // All five keys go into the file in one replace, so a reader never sees half an entry.
    IniUpdate(m_path, [&](IniDocument& doc) {
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            // A value with a line break cannot be stored: that key keeps its old value.
            if (std::optional<std::string> stored = StorableIniValue(*values[i]))
                doc.Set(section, kKeys[i], *stored);
        }
        return true;
    });
}

std::string CProtocolCatalog::GetName(int protocol) const
{
    return IndexedKey(protocol, false, {});
}

std::string CProtocolCatalog::GetDescription(int protocol) const
{
    return ReadKey(std::to_string(protocol), kKeys[1]);
}

std::string CProtocolCatalog::GetDll(int protocol) const
{
    return IndexedKey(protocol, true, std::chrono::steady_clock::now());
}

std::string_view CProtocolCatalog::GetDllView(int protocol, std::chrono::steady_clock::time_point now) const
{
    return IndexedKey(protocol, true, now);
}

std::string CProtocolCatalog::GetRfc(int protocol) const
{
    return ReadKey(std::to_string(protocol), kKeys[3]);
}

std::string CProtocolCatalog::GetUrl(int protocol) const
{
    return ReadKey(std::to_string(protocol), kKeys[4]);
}
