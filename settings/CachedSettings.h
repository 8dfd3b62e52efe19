// Settings read through CSettingsStore again only after the settings file changes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "settings/CSettingsStore.h"
#include "platform/FileChangeMonitor.h"

class CachedSettings {
public:
    explicit CachedSettings(FileChangeMonitor& monitor);

    // As CSettingsStore::GetBool and GetString, for the values the settings file holds now.
    // The name is looked up without making a string of it.
    bool GetBool(std::string_view name);
    const std::string& GetString(std::string_view name);

    const CSettingsStore& Store() const { return m_store; }
    // The settings file's change generation now: values read while it stays the same are the same.
    std::uint64_t Generation() { return m_monitor.Generation(m_file); }

private:
    FileChangeMonitor& m_monitor;
    CSettingsStore m_store;
    FileChangeMonitor::Registration m_file;  // the settings file, located once
    std::uint64_t m_generation = 0;
    bool m_valid = false;
    // The few names read per datagram, searched in order: cheaper than hashing the name each time.
    // A deque keeps the values returned earlier in place while names are added.
    std::deque<std::pair<std::string, std::string>> m_values;
};
