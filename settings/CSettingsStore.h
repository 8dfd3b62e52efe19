// The program's persistent settings: named texts in section [Halvern] of the settings file.
#pragma once

#include <optional>
#include <string>

class CSettingsStore {
public:
    // The settings file of design: $HALVERN_SETTINGS, else the XDG config folder's halvern/settings.ini.
    CSettingsStore();
    explicit CSettingsStore(std::string path);
    virtual ~CSettingsStore();

    // True exactly when the stored text is "TRUE"; missing or unreadable values read as false.
    bool GetBool(const std::string& name) const;
    // Stores "TRUE" or "FALSE". Returns false when nothing could be written.
    bool SetBool(const std::string& name, bool value) const;
    // The stored text, or empty when it is missing, unreadable or 4,095 bytes or longer.
    std::string GetString(const std::string& name) const;
    // Stores the text so that it reads back exactly. Returns false when it could not be written
    // (said once per reason through FileNotices) or when the file format cannot hold it (a line
    // break or a NUL byte).
    bool SetString(const std::string& name, const std::string& value) const;

    const std::string& Path() const { return m_path; }
    // Why the settings file cannot be read (a folder in its place, no permission); nothing when it
    // can, or when it does not exist yet.
    std::optional<std::string> Problem() const;

private:
    std::string m_path;
};
