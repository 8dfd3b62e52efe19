// DNS file lookup and append, and the reverse lookup that feeds it; unsafe names are never used.
#include "NameResolution.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "CSettingsStore.h"
#include "DnsFileCache.h"
#include "FileAppend.h"
#include "LineReader.h"
#include "Resolver.h"

namespace {

std::string WithoutLineCharacters(std::string text)
{
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\t'; });
    return text;
}

// The resolver's official name when it is a valid host name.
std::string AskResolver(Resolver& resolver, std::uint32_t address)
{
    std::optional<std::string> name = resolver.ReverseLookup(address);
    if (!name || !IsValidHostName(*name))
        return {};
    return *name;
}

// True when the file's last line has no line end, so a record appended to it would join that line.
bool EndsInsideLine(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    char last = '\n';
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const bool ended = size <= 0 || ::pread(fd, &last, 1, size - 1) != 1 || last == '\n';
    ::close(fd);
    return !ended;
}

}  // namespace

std::string LookupDnsFile(const std::string& path, const std::string& address)
{
    LineReader reader(path);
    std::string line;
    while (reader.Next(line)) {
        const std::size_t tab = line.find('\t');
        if (line.compare(0, tab, address) != 0)
            continue;
        std::string name = WithoutLineCharacters(tab == std::string::npos ? line : line.substr(tab));
        if (IsValidHostName(name))
            return name;
    }
    return {};
}

bool AppendDnsFile(const std::string& path, const std::string& address, const std::string& name)
{
    if (!IsValidHostName(name) || address.find_first_of("\t\r\n") != std::string::npos)
        return false;
    // A file edited elsewhere may lack its final line end: the record then starts a line of its own.
    const std::string lineStart = EndsInsideLine(path) ? "\r\r\n" : "";
    return AppendToFile(path, lineStart + address + "\t" + name + "\r\r\n");
}

namespace {

// The lookup order of both forms: the DNS file first when "UseDNSFile", then the resolver, whose
// answer is recorded; without the file only the resolver is asked.
template <typename Lookup, typename Append>
std::string ResolveThrough(const std::string& address, Resolver& resolver, const CSettingsStore& settings,
                           Lookup lookup, Append append)
{
    in_addr converted{};
    if (::inet_pton(AF_INET, address.c_str(), &converted) != 1)
        return {};
    if (!settings.GetBool("UseDNSFile"))
        return AskResolver(resolver, converted.s_addr);

    const std::string path = settings.GetString("DNSFileLocation");
    std::string name = lookup(path);
    if (name.empty()) {
        name = AskResolver(resolver, converted.s_addr);
        if (!name.empty())
            append(path, name);
    }
    return name;
}

}  // namespace

std::string ResolveAddress(const std::string& address, Resolver& resolver, const CSettingsStore& settings)
{
    return ResolveThrough(
        address, resolver, settings, [&](const std::string& path) { return LookupDnsFile(path, address); },
        [&](const std::string& path, const std::string& name) { AppendDnsFile(path, address, name); });
}

std::string ResolveAddress(const std::string& address, Resolver& resolver, const CSettingsStore& settings,
                           DnsFileCache& cache)
{
    return ResolveThrough(
        address, resolver, settings, [&](const std::string& path) { return cache.Lookup(path, address); },
        [&](const std::string& path, const std::string& name) { cache.Append(path, address, name); });
}
