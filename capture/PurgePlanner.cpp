// Purge planning over the store's file list: oldest first, the spared file passed over.
#include "PurgePlanner.h"

void PurgePlanner::Add(const std::string& name, std::uint64_t size)
{
    Remove(name);
    m_files.emplace_back(name, size);
    m_index.emplace(name, std::prev(m_files.end()));
    m_bytes += size;
}

bool PurgePlanner::Remove(const std::string& name)
{
    auto it = m_index.find(name);
    if (it == m_index.end())
        return false;
    m_bytes -= it->second->second;
    m_files.erase(it->second);
    m_index.erase(it);
    return true;
}

void PurgePlanner::Clear()
{
    m_files.clear();
    m_index.clear();
    m_bytes = 0;
}

std::vector<std::string> PurgePlanner::Purge(std::uint64_t bytes, const std::string& spare)
{
    std::vector<std::string> deleted;
    std::uint64_t freed = 0;
    for (auto it = m_files.begin(); it != m_files.end() && freed < bytes;) {
        if (it->first == spare) {
            ++it;
            continue;
        }
        freed += it->second;
        m_bytes -= it->second;
        m_index.erase(it->first);
        deleted.push_back(std::move(it->first));
        it = m_files.erase(it);
    }
    return deleted;
}
