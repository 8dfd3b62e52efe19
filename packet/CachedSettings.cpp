// CachedSettings: values remembered per change generation of the settings file.
#include "CachedSettings.h"

#include "FileChangeMonitor.h"

CachedSettings::CachedSettings(FileChangeMonitor& monitor) : m_monitor(monitor) {}

bool CachedSettings::GetBool(const std::string& name)
{
    // The match is exact, so "true" or "1" gives false.
    return GetString(name) == "TRUE";
}

// The returned reference survives later inserts, but dangles once a call finds a new generation
// and clears the map.
const std::string& CachedSettings::GetString(const std::string& name)
{
    // Taken before any value is read, so a change during the read makes the next call start over.
    const std::uint64_t generation = m_monitor.Generation(m_store.Path());
    if (!m_valid || generation != m_generation) {
        m_values.clear();
        m_generation = generation;
        m_valid = true;
    }
    auto it = m_values.find(name);
    if (it == m_values.end())
        it = m_values.emplace(name, m_store.GetString(name)).first;
    return it->second;
}
