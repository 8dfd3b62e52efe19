// Settings reads and writes over section [Halvern] of the settings file, with the store's exact rules.
#include "settings/CSettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/FileNotices.h"
#include "platform/IniFile.h"
#include "platform/SystemInfo.h"

namespace {

constexpr const char* kSection = "Halvern";
constexpr std::size_t kReadBufferSize = 4095;

// Texts the profile reader would change: blanks at either end, or a pair of enclosing quotes.
bool NeedsQuotes(const std::string& value)
{
    if (value.empty())
        return false;
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    if (isBlank(value.front()) || isBlank(value.back()))
        return true;
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

}  // namespace

CSettingsStore::CSettingsStore() : m_path(SettingsFilePath()) {}

CSettingsStore::CSettingsStore(std::string path) : m_path(std::move(path)) {}

CSettingsStore::~CSettingsStore() = default;

bool CSettingsStore::GetBool(const std::string& name) const
{
    return GetString(name) == "TRUE";
}

bool CSettingsStore::SetBool(const std::string& name, bool value) const
{
    return SetString(name, value ? "TRUE" : "FALSE");
}

std::string CSettingsStore::GetString(const std::string& name) const
{
    std::optional<std::string> value = IniCache::Load(m_path)->Get(kSection, name);
    if (!value || value->size() >= kReadBufferSize)
        return {};
    // The text ends at its first zero byte, as a read into a zeroed buffer would.
    if (std::size_t nul = value->find('\0'); nul != std::string::npos)
        value->resize(nul);
    return *value;
}

bool CSettingsStore::SetString(const std::string& name, const std::string& value) const
{
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return false;
    if (name.empty() || name.find_first_of(std::string("=[]\r\n\0", 6)) != std::string::npos)
        return false;
    std::string stored = NeedsQuotes(value) ? "\"" + value + "\"" : value;
    if (IniWriteString(m_path, kSection, name, stored))
        return true;
    // The settings folder is made by the first write that needs it.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), error);
    if (!error && IniWriteString(m_path, kSection, name, stored))
        return true;
    // A change that is lost is said (once per reason), never dropped in silence.
    std::string reason = Problem().value_or(error ? error.message() : std::string("it cannot be written"));
    FileNotices::Shared().Report(FileNotices::Kind::Settings,
                                 "settings file " + m_path + " cannot be used: " + reason + "; changes are not kept");
    return false;
}

std::optional<std::string> CSettingsStore::Problem() const
{
    struct stat info {};
    if (::stat(m_path.c_str(), &info) != 0)
        return errno == ENOENT ? std::nullopt : std::optional<std::string>(std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        return std::string("it is a folder");
    if (!S_ISREG(info.st_mode))
        return std::string("it is not a regular file");
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::string(std::strerror(errno));
    ::close(fd);
    return std::nullopt;
}
