// ResolveAddress: the DNS file first, then the resolver, whose answer is recorded; unsafe names are never used.
#include "packet/NameResolution.h"

#include <arpa/inet.h>

#include <optional>

#include "settings/CSettingsStore.h"
#include "packet/DnsFile.h"
#include "packet/DnsFileCache.h"
#include "platform/Resolver.h"
#include "settings/SettingKeys.h"

namespace {

// The resolver's official name when it is a valid host name.
std::string AskResolver(Resolver& resolver, std::uint32_t address)
{
    std::optional<std::string> name = resolver.ReverseLookup(address);
    if (!name || !IsValidHostName(*name))
        return {};
    return *name;
}

// The lookup order of both forms: the DNS file first when "UseDNSFile", then the resolver, whose
// answer is recorded; without the file only the resolver is asked.
template <typename Lookup, typename Append>
std::string ResolveThrough(const std::string& address, Resolver& resolver, const CSettingsStore& settings,
                           Lookup lookup, Append append)
{
    in_addr converted{};
    if (::inet_pton(AF_INET, address.c_str(), &converted) != 1)
        return {};
    if (!settings.GetBool(SettingKey::kUseDNSFile))
        return AskResolver(resolver, converted.s_addr);

    const std::string path = settings.GetString(SettingKey::kDNSFileLocation);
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
