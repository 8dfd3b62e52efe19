// A private scratch working folder for one fuzzing process: created once, entered, removed at exit.
#pragma once

#include <string>
#include <string_view>

class FuzzScratch {
public:
    // Creates a fresh folder under $TMPDIR (else /tmp) with Resource/Filter and Resource/PlugIns,
    // makes it the working directory, points HALVERN_SETTINGS at settings.ini inside it and TMPDIR
    // at its tmp/ folder. Aborts when any of that fails: fuzzing the real folders is never safe.
    FuzzScratch();
    // Leaves the folder and removes it with everything in it.
    ~FuzzScratch();
    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

    // The folder's absolute path, without a trailing "/".
    const std::string& Path() const { return m_path; }
    std::string SettingsPath() const { return m_path + "/settings.ini"; }

    // Replaces the file's content with bytes (aborts when it cannot be written).
    static void WriteFile(const std::string& path, std::string_view bytes);
    // Removes a file when it exists.
    static void RemoveFile(const std::string& path);

private:
    std::string m_path;
    std::string m_previousDirectory;
};
