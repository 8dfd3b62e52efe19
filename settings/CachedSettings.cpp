// CachedSettings: values remembered per change generation of the settings file.
#include "settings/CachedSettings.h"

// Remembers each value read from the store until the settings file's generation changes. GetBool
// goes through GetString, so both share one cache.
CachedSettings::CachedSettings(FileChangeMonitor& monitor) : m_monitor(monitor), m_file(m_store.Path()) {}

bool CachedSettings::GetBool(std::string_view name)
{
    return GetString(name) == "TRUE";
}

const std::string& CachedSettings::GetString(std::string_view name)
{
    const std::uint64_t generation = Generation();
    if (!m_valid || generation != m_generation) {
        // This destroys the strings returned earlier, so a caller's reference must not be used
        // after a later call that finds a new generation.
        m_values.clear();
        m_generation = generation;
        m_valid = true;
    }
    for (const auto& [key, value] : m_values)
        if (key == name)
            return value;
    std::string key(name);
    std::string value = m_store.GetString(key);
    return m_values.emplace_back(std::move(key), std::move(value)).second;
}
