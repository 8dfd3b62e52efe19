// ReceiveSettingsSource: one snapshot per change generation of the settings file.
#include "settings/ReceiveSettingsSource.h"

#include "settings/SettingKeys.h"

// Fills one snapshot in place when the file's generation has changed or names were turned off, and
// otherwise returns it as it is. TurnNamesOff reads nothing itself: it drops the valid mark, and
// the next Current call reads the values.
void ReceiveSettingsSource::TurnNamesOff()
{
    m_namesOff = true;
    m_valid = false;
}

const ReceiveSettings& ReceiveSettingsSource::Current()
{
    // Taken before the values are read, so a change noticed during the reads differs from the
    // stored generation and makes the next call read again.
    const std::uint64_t generation = Generation();
    if (m_valid && generation == m_generation)
        return m_current;
    m_current.autoDNSResolve = !m_namesOff && m_settings.GetBool(SettingKey::kAutoDNSResolve);
    m_current.useDNSFile = m_settings.GetBool(SettingKey::kUseDNSFile);
    m_current.dnsFileLocation = m_settings.GetString(SettingKey::kDNSFileLocation);
    m_current.useWindowsProtocol = m_settings.GetBool(SettingKey::kUseWindowsProtocol);
    m_current.logFileName = m_settings.GetString(SettingKey::kLogFileName);
    m_current.tempFile = m_settings.GetBool(SettingKey::kTempFile);
    m_current.tempFileMaxSZ = m_settings.GetString(SettingKey::kTempFileMaxSZ);
    m_generation = generation;
    m_valid = true;
    return m_current;
}
