// Host names for the address columns: the DNS file as a permanent cache in front of the resolver.
#pragma once

#include <string>

class CSettingsStore;
class DnsFileCache;
class Resolver;

// The name recorded for address in the DNS file at path, empty when the file cannot be read or
// holds no usable record. A record's address is its text before the first TAB; its name is the
// rest with every CR, LF and TAB removed. Records whose name is not a valid host name are passed
// over, so a later good record for the same address is found.
std::string LookupDnsFile(const std::string& path, const std::string& address);

// Appends the record "address TAB name CR CR LF". Nothing is written for a name that is not a
// valid host name or an address with TAB, CR or LF. False when nothing was written.
bool AppendDnsFile(const std::string& path, const std::string& address, const std::string& name);

// The host name of a dotted address, empty when none is found: from the DNS file named by
// "DNSFileLocation" when "UseDNSFile" is on (a name from the resolver is then recorded there),
// else from the resolver alone. Text that is not a dotted IPv4 address is not looked up.
std::string ResolveAddress(const std::string& address, Resolver& resolver, const CSettingsStore& settings);

// The same, with the DNS file read through cache instead of opened for every lookup.
std::string ResolveAddress(const std::string& address, Resolver& resolver, const CSettingsStore& settings,
                           DnsFileCache& cache);
