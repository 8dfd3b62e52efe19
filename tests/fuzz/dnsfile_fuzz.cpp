// Fuzz target of the DNS file reader: lookups over arbitrary file bytes, and a record appended is found.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "packet/DnsFileCache.h"
#include "platform/FileChangeMonitor.h"
#include "tests/fuzz/support/FuzzScratch.h"
#include "packet/DnsFile.h"
#include "platform/Resolver.h"

namespace {

[[noreturn]] void Fault(const char* what, const std::string& address, const std::string& name)
{
    std::fprintf(stderr, "dns file fuzz: %s (address '%s', name '%s')\n", what, address.c_str(), name.c_str());
    std::abort();
}

// The file read afresh and through the parse cache give the same name, a valid host name or none.
std::string CheckedLookup(DnsFileCache& cache, const std::string& path, const std::string& address)
{
    std::string name = LookupDnsFile(path, address);
    if (!name.empty() && !IsValidHostName(name))
        Fault("lookup gave a name that is not a valid host name", address, name);
    if (cache.Lookup(path, address) != name)
        Fault("the parse cache gives another name than the file", address, name);
    return name;
}

// The address fields of the file's lines (text before the first TAB), a few of them.
std::set<std::string> AddressesOf(std::string_view bytes)
{
    std::set<std::string> addresses;
    std::size_t pos = 0;
    while (pos < bytes.size() && addresses.size() < 32) {
        std::size_t lf = bytes.find('\n', pos);
        std::string_view line = bytes.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        addresses.emplace(line.substr(0, line.find('\t')));
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
    return addresses;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzScratch scratch;
    static const std::string path = scratch.Path() + "/FileDNS.txt";
    static DnsFileCache cache(FileChangeMonitor::Shared());
    FuzzedDataProvider input(data, size);
    const std::string address = input.ConsumeRandomLengthString(64);
    const std::string name = input.ConsumeRandomLengthString(300);
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    FuzzScratch::WriteFile(path, bytes);

    const std::string found = CheckedLookup(cache, path, address);
    if (!found.empty())
        return 0;
    // An address without a usable record: appending one makes it found, and nothing else changes.
    std::set<std::string> others = AddressesOf(bytes);
    others.erase(address);
    std::map<std::string, std::string> before;
    for (const std::string& other : others)
        before[other] = CheckedLookup(cache, path, other);

    const bool appendable = IsValidHostName(name) && address.find_first_of("\t\r\n") == std::string::npos;
    // Appended through the cache, which records the name at once and lets the file be read again.
    if (cache.Append(path, address, name) != appendable)
        Fault(appendable ? "a valid record was not appended" : "an unsafe record was appended", address, name);
    if (!appendable)
        return 0;
    if (CheckedLookup(cache, path, address) != name)
        Fault("the appended record is not found", address, name);
    for (const auto& [other, otherName] : before)
        if (CheckedLookup(cache, path, other) != otherName)
            Fault("appending changed the name of another address", other, otherName);
    return 0;
}
