// The settings CPacket reads per datagram, read through CSettingsStore again only after the settings file changes.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "CSettingsStore.h"

class FileChangeMonitor;

class CachedSettings {
public:
    explicit CachedSettings(FileChangeMonitor& monitor);

    // As CSettingsStore::GetBool and GetString, for the values the settings file holds now.
    bool GetBool(const std::string& name);
    const std::string& GetString(const std::string& name);

    const CSettingsStore& Store() const { return m_store; }

private:
    FileChangeMonitor& m_monitor;
    CSettingsStore m_store;
    std::uint64_t m_generation = 0;
    bool m_valid = false;
    std::unordered_map<std::string, std::string> m_values;
};
