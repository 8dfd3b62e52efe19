// CProtocolCatalog: the five keys of a protocol number's section, read and written through the profile layer.
#include "protocols/CProtocolCatalog.h"

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/Profile.h"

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
    std::shared_ptr<const ProfileDocument> document;
    std::array<std::optional<std::string>, 256> names;
    std::array<std::optional<std::string>, 256> dlls;
};

thread_local std::unique_ptr<NumberIndex> t_index;

}  // namespace

std::string CProtocolCatalog::IndexedKey(int protocol, bool dll) const
{
    if (protocol < 0 || protocol > 255)
        return {};  // no section of the catalogue is named so
    const std::shared_ptr<const ProfileDocument>& document = ProfileCache::ForThisThread(m_path);
    if (!t_index)
        t_index = std::make_unique<NumberIndex>();
    NumberIndex& index = *t_index;
    if (index.document != document || index.path != m_path) {
        index.path = m_path;
        index.document = document;
        index.names.fill(std::nullopt);
        index.dlls.fill(std::nullopt);
    }
    std::optional<std::string>& value = (dll ? index.dlls : index.names)[static_cast<std::size_t>(protocol)];
    if (!value)
        value = ProfileValue(*document, std::to_string(protocol), dll ? kKeys[2] : kKeys[0]);
    return *value;
}

CProtocolCatalog::CProtocolCatalog() : m_path(kDefaultPath) {}

CProtocolCatalog::CProtocolCatalog(std::string path) : m_path(std::move(path)) {}

CProtocolCatalog::~CProtocolCatalog() = default;

std::string CProtocolCatalog::ReadKey(const std::string& section, std::string_view key) const
{
    if (!IsProtocolSection(section))
        return {};
    return ProfileReadString(m_path, section, key);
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
    ProfileUpdate(m_path, [&](ProfileDocument& doc) {
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            // A value with a line break cannot be stored: that key keeps its old value.
            if (std::optional<std::string> stored = StorableProfileValue(*values[i]))
                doc.Set(section, kKeys[i], *stored);
        }
        return true;
    });
}

std::string CProtocolCatalog::GetName(int protocol) const
{
    return IndexedKey(protocol, false);
}

std::string CProtocolCatalog::GetDescription(int protocol) const
{
    return ReadKey(std::to_string(protocol), kKeys[1]);
}

std::string CProtocolCatalog::GetDll(int protocol) const
{
    return IndexedKey(protocol, true);
}

std::string CProtocolCatalog::GetRfc(int protocol) const
{
    return ReadKey(std::to_string(protocol), kKeys[3]);
}

std::string CProtocolCatalog::GetUrl(int protocol) const
{
    return ReadKey(std::to_string(protocol), kKeys[4]);
}
