// The DNS file parsed once into address -> name and reused while it is unchanged; safe to share between threads.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "packet/CachedParse.h"

class FileChangeMonitor;

class DnsFileCache {
public:
    explicit DnsFileCache(FileChangeMonitor& monitor);

    // The name LookupDnsFile(path, address) finds: the first record of address with a valid host name.
    std::string Lookup(const std::string& path, const std::string& address);
    // AppendDnsFile, then the record is known here at once and other readers of path are told.
    bool Append(const std::string& path, const std::string& address, const std::string& name);

private:
    using Names = std::unordered_map<std::string, std::string>;
    static Names Parse(const std::string& path);

    FileChangeMonitor& m_monitor;
    std::mutex m_mutex;
    CachedParse<Names> m_names;
};
