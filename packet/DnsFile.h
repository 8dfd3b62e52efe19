// The DNS file: its record rule, the lookup of one address and the append of one record.
#pragma once

#include <string>
#include <string_view>

// One line of the DNS file (without its line end). The address is the text before the first TAB
// (the whole line when it has none); the name is the rest from that TAB on (the whole line when
// there is no TAB) with every CR, LF and TAB removed, and empty when that is not a valid host name.
struct DnsRecord {
    std::string address;
    std::string name;
};
DnsRecord ParseDnsRecord(std::string_view line);

// The name of the first record of address with a usable name in the DNS file at path; empty when
// the file cannot be read or holds none. A record for a longer address that begins with the same
// characters does not match.
std::string LookupDnsFile(const std::string& path, const std::string& address);

// Appends the record "address TAB name CR CR LF". Nothing is written for a name that is not a
// valid host name or an address with TAB, CR or LF. False when nothing was written.
bool AppendDnsFile(const std::string& path, const std::string& address, const std::string& name);
