// Purge planning over the store's file list: oldest first, the spared file passed over.
#include "capture/PurgePlanner.h"

#include <utility>

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

}  // namespace

void PurgePlanner::Add(const std::string& name, std::uint64_t size, const std::timespec& when)
{
    m_files.push_back({name, size, static_cast<std::int64_t>(when.tv_sec) * kNanosecondsPerSecond + when.tv_nsec, true});
    const std::uint64_t sequence = m_first + m_files.size() - 1;
    if (auto [it, added] = m_index.emplace(m_files.back().name, sequence); !added) {
        // Known already: the old entry is forgotten and the key now views the new one's name.
        File& old = m_files[static_cast<std::size_t>(it->second - m_first)];
        m_bytes -= old.size;
        old.stored = false;
        m_index.erase(it);
        m_index.emplace(m_files.back().name, sequence);
    }
    m_bytes += size;
}

std::optional<std::timespec> PurgePlanner::Time(const std::string& name) const
{
    const auto it = m_index.find(name);
    if (it == m_index.end())
        return std::nullopt;
    const std::int64_t nanoseconds = m_files[static_cast<std::size_t>(it->second - m_first)].nanoseconds;
    std::timespec when{};
    when.tv_sec = static_cast<std::time_t>(nanoseconds / kNanosecondsPerSecond);
    when.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);
    return when;
}

bool PurgePlanner::Remove(const std::string& name)
{
    auto it = m_index.find(name);
    if (it == m_index.end())
        return false;
    File& file = m_files[static_cast<std::size_t>(it->second - m_first)];
    m_index.erase(it);
    m_bytes -= file.size;
    file.stored = false;
    DropRemovedAtFront();
    return true;
}

void PurgePlanner::DropRemovedAtFront()
{
    while (!m_files.empty() && !m_files.front().stored) {
        m_files.pop_front();
        ++m_first;
    }
    if (m_files.empty())
        m_first = 0;
}

void PurgePlanner::Clear()
{
    m_index.clear();
    m_files.clear();
    m_first = 0;
    m_bytes = 0;
}

std::vector<std::string> PurgePlanner::Purge(std::uint64_t bytes, const std::string& spare)
{
    std::vector<std::string> deleted;
    std::uint64_t freed = 0;
    for (std::size_t i = 0; i < m_files.size() && freed < bytes; ++i) {
        File& file = m_files[i];
        if (!file.stored || file.name == spare)
            continue;
        freed += file.size;
        m_bytes -= file.size;
        m_index.erase(file.name);
        file.stored = false;
        deleted.push_back(std::move(file.name));
    }
    DropRemovedAtFront();
    return deleted;
}
