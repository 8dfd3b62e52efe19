// DnsFileCache: one parse per change of the DNS file; our own appends are added in place.
#include "packet/DnsFileCache.h"

#include "packet/DnsFile.h"
#include "platform/FileChangeMonitor.h"
#include "packet/LineReader.h"
#include "platform/FileNotices.h"

DnsFileCache::DnsFileCache(FileChangeMonitor& monitor) : m_monitor(monitor) {}

DnsFileCache::Names DnsFileCache::Parse(const std::string& path)
{
    Names names;
    LineReader reader(path);
    if (!reader.IsOpen() && !reader.IsMissing())
        FileNotices::Shared().Report(FileNotices::Kind::Refused,
                                     "DNS file " + path + " is not used: " + reader.Refusal());
    std::string line;
    while (reader.Next(line)) {
        DnsRecord record = ParseDnsRecord(line);
        // The first usable record of an address wins.
        if (!record.name.empty())
            names.emplace(std::move(record.address), std::move(record.name));
    }
    return names;
}

std::string DnsFileCache::Lookup(const std::string& path, const std::string& address)
{
    if (path.empty())
        return {};
    std::lock_guard lock(m_mutex);
    const Names& names = m_names.Get(m_monitor, path, Parse);
    auto it = names.find(address);
    return it == names.end() ? std::string() : it->second;
}

bool DnsFileCache::Append(const std::string& path, const std::string& address, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    if (!AppendDnsFile(path, address, name))
        return false;
    // The file is parsed again at its next use, since its generation moves on; until then the
    // new record is already known.
    if (Names* names = m_names.Current(path))
        names->emplace(address, name);
    m_monitor.Touch(path);
    return true;
}
