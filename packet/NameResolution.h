// Host names for the address columns, waiting for the resolver: the DNS file as a permanent cache in front of it.
#pragma once

#include <string>

class CSettingsStore;
class DnsFileCache;
class Resolver;

// The host name of a dotted address, empty when none is found: from the DNS file named by
// "DNSFileLocation" when "UseDNSFile" is on (a name from the resolver is then recorded there),
// else from the resolver alone. Text that is not a dotted IPv4 address is not looked up.
std::string ResolveAddress(const std::string& address, Resolver& resolver, const CSettingsStore& settings);

// The same, with the DNS file read through cache instead of opened for every lookup.
std::string ResolveAddress(const std::string& address, Resolver& resolver, const CSettingsStore& settings,
                           DnsFileCache& cache);
