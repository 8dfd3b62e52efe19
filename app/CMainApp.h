// The application object: start-up, the resource folders, the run (window or headless) and shut-down.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capture/CCaptureEngine.h"
#include "app/CommandLine.h"
#include "capture/PacketStore.h"
#include "app/WindowWatch.h"

class AsyncNameResolver;
class CaptureFileWriter;

class CMainApp {
public:
    // Settings come from SettingsFilePath(), temporary files go below TempPath().
    CMainApp();
    virtual ~CMainApp();
    CMainApp(const CMainApp&) = delete;
    CMainApp& operator=(const CMainApp&) = delete;

    // The whole run: start-up, the window or the headless capture, shut-down. Returns the exit status.
    int InitInstance(const CommandLine& options);

    // Writes every default setting when the stored "Version" differs from the running system's.
    void WriteDefaultSettings();
    // Creates "Resource", its catalogue, "Resource/Filter" with accept-all rule files, "Resource/PlugIns".
    // A folder or rule file that cannot be made or read is said through FileNotices; false then.
    bool CreateResourceFolders();
    // Empties and re-creates the temporary packet folder.
    void PrepareTempFolder();
    // Empties and removes the temporary packet folder at the end of a run.
    void RemoveTempFolder();

    std::string GetTempFolder() { return m_temp.GetTempFolder(); }
    void ClearTempFolder() { m_temp.ClearTempFolder(); }
    void PurgeTempFolder(std::uint64_t bytes) { m_temp.PurgeTempFolder(bytes); }
    PacketStore& Temp() { return m_temp; }

    // Attaches what watch makes to the window run (nothing when it is empty).
    void SetWindowWatch(WindowWatchFactory watch) { m_windowWatch = std::move(watch); }

private:
    int RunWindow(const CommandLine& options);

    PacketStore m_temp;
    WindowWatchFactory m_windowWatch;
    std::shared_ptr<CaptureFileWriter> m_writer;  // --write's file, for the whole run
};
