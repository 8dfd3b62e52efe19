// Shared set-up of engine tests: scratch working directory, settings file and temporary folder, a recording sink, expected texts.
#pragma once

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "settings/CSettingsStore.h"
#include "tests/capture/RecordingRowSink.h"
#include "tests/support/TempDir.h"
#include "capture/PacketStore.h"
#include "settings/SettingKeys.h"

class EngineScratch {
public:
    EngineScratch()
        : m_settingsEnv("HALVERN_SETTINGS", (m_dir / "settings.ini").string()),
          m_tmpEnv("TMPDIR", (m_dir / "tmp").string()),
          m_folder((m_dir / "tmp").string())
    {
        std::filesystem::create_directory(m_dir / "tmp");
        // Rule files without values let every datagram through; they are read from the working directory.
        WriteAcceptingRuleFiles(m_dir / "Resource");
        m_workingDirectory = std::make_unique<ScopedWorkingDirectory>(m_dir.Path());
        Settings().SetString(SettingKey::kLogFileName, "Resource/FileLog.txt");
        Settings().SetBool(SettingKey::kTempFile, true);
        Settings().SetString(SettingKey::kTempFileMaxSZ, "5");
        Settings().SetBool(SettingKey::kAutoDNSResolve, false);
    }

    CSettingsStore Settings() const { return CSettingsStore((m_dir / "settings.ini").string()); }
    PacketStore& Folder() { return m_folder; }
    RecordingRowSink& Sink() { return m_sink; }
    const TempDir& Dir() const { return m_dir; }

    // Names of the files in the temporary folder, once the queued writes and purges are done.
    std::vector<std::string> StoredFiles()
    {
        m_folder.WaitIdle();
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.GetTempFolder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The time text of a capture time, as the row shows it.
    static std::string TimeText(std::time_t seconds)
    {
        std::tm local{};
        ::localtime_r(&seconds, &local);
        char text[40];
        std::strftime(text, sizeof text, "%H:%M:%S/%d.%m.%Y", &local);
        return text;
    }
    // The temporary file name of a row: number and time joined by "_", separators made "_".
    static std::string StoredName(std::uint64_t number, const std::string& time)
    {
        std::string name = std::to_string(number) + "_" + time;
        for (char& c : name)
            if (c == '.' || c == ':' || c == '/')
                c = '_';
        return name;
    }
    // The protocol number at the end of a protocol column text ("17" or "UDP/17").
    static std::string ProtocolNumberOf(const std::string& text)
    {
        const auto slash = text.rfind('/');
        return slash == std::string::npos ? text : text.substr(slash + 1);
    }

private:
    TempDir m_dir;
    ScopedEnv m_settingsEnv;
    ScopedEnv m_tmpEnv;
    PacketStore m_folder;
    std::unique_ptr<ScopedWorkingDirectory> m_workingDirectory;
    RecordingRowSink m_sink;
};
