// Gives the receive thread its settings snapshot, taken again when the settings file's generation changes.
#pragma once

#include <cstdint>

#include "settings/CachedSettings.h"
#include "settings/ReceiveSettings.h"

class ReceiveSettingsSource {
public:
    explicit ReceiveSettingsSource(FileChangeMonitor& monitor) : m_settings(monitor) {}

    // From now on every snapshot has name resolution off, whatever the file holds (-n: one run only).
    void TurnNamesOff();
    // The snapshot of the settings file as it is now.
    const ReceiveSettings& Current();
    // The settings file's change generation now: snapshots taken while it stays the same are the same.
    std::uint64_t Generation() { return m_settings.Generation(); }
    const CSettingsStore& Store() const { return m_settings.Store(); }

private:
    CachedSettings m_settings;
    bool m_namesOff = false;
    bool m_valid = false;
    std::uint64_t m_generation = 0;
    ReceiveSettings m_current;
};
