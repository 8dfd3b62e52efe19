// Start-up and shut-down of the program: settings pass, folder pass, temporary folder, the run itself.
#include "CMainApp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>

#include <array>
#include <cstdlib>
#include <cstdio>

#include "CSettingsStore.h"
#include "AsyncNameResolver.h"
#include "BenchProbe.h"
#include "CMainDlg.h"
#include "CaptureHelperClient.h"
#include "DefaultProtocolStage.h"
#include "EngineCaptureControl.h"
#include "FileChangeMonitor.h"
#include "HeadlessRun.h"
#include "Profile.h"
#include "SystemInfo.h"

namespace {

// The rule files and the comment line that names each one's field.
constexpr std::array<std::pair<const char*, const char*>, 6> kRuleFiles{{
    {"text.txt", "// Look for 'Text' into the buffer"},
    {"protocol.txt", "// Check 'Protocol'"},
    {"src_ip.txt", "// Check 'Source IP'"},
    {"src_port.txt", "// Check 'Source Port'"},
    {"dest_ip.txt", "// Check 'Destination IP'"},
    {"dest_port.txt", "// Check 'Destination Port'"},
}};

// Creates path with bytes unless something already exists there.
void CreateIfMissing(const std::string& path, const std::string& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    (void)written;
    ::close(fd);
}

}  // namespace

CMainApp::CMainApp() : m_temp(TempPath()) {}

CMainApp::~CMainApp() = default;

void CMainApp::WriteDefaultSettings()
{
    CSettingsStore store;
    const std::string version = KernelVersionText();
    if (store.GetString("Version") == version)
        return;
    store.SetBool("AlwaysOnTop", false);
    store.SetBool("AutoDNSResolve", true);
    store.SetBool("AutoScroll", true);
    store.SetBool("AutoStart", true);
    store.SetString("DNSFileLocation", "Resource/FileDNS.txt");
    store.SetString("LogFileName", "Resource/FileLog.txt");
    store.SetBool("Logging", false);
    store.SetBool("TempFile", true);
    store.SetString("TempFileMaxSZ", "5");
    store.SetBool("Transparent", false);
    store.SetBool("UseDNSFile", true);
    store.SetString("Version", version);
}

void CMainApp::CreateResourceFolders()
{
    ::mkdir("Resource", 0755);
    // Opening without truncation keeps an existing catalogue byte for byte; a missing one is created empty.
    int fd = ::open("Resource/ProtocolFile.txt", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
    ::mkdir("Resource/Filter", 0755);
    ::mkdir("Resource/PlugIns", 0755);
    // A missing field rule file would reject every datagram, so a first start would list nothing.
    // Each missing rule file is created as the Filter page writes an empty list; existing ones stay.
    for (const auto& [name, comment] : kRuleFiles) {
        std::string bytes = std::string("// Filter Rules\r\n// Dravonel - ./qzrt\r\n") + comment + "\r\n\r\n\r\n";
        CreateIfMissing(std::string("Resource/Filter/") + name, bytes);
    }
}

void CMainApp::PrepareTempFolder()
{
    m_temp.ClearTempFolder();
    m_temp.RemoveTempFolder();
    m_temp.GetTempFolder();
}

void CMainApp::RemoveTempFolder()
{
    m_temp.ClearTempFolder();
    m_temp.RemoveTempFolder();
}

int CMainApp::InitInstance(const CommandLine& options)
{
    WriteDefaultSettings();
    CreateResourceFolders();
    PrepareTempFolder();
    int status = options.headless ? HeadlessRun(m_temp).Run(options) : RunWindow(options);
    RemoveTempFolder();
    return status;
}

int CMainApp::RunWindow(const CommandLine& options)
{
    int argc = 1;
    char name[] = "halvern";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName("Halvern");
    // HALVERN_BENCH_REPORT=FILE: measure this run and close the window once the replay is listed.
    std::unique_ptr<BenchProbe> probe;
    if (const char* report = std::getenv("HALVERN_BENCH_REPORT"); report != nullptr && *report != '\0')
        probe = std::make_unique<BenchProbe>(report);

    // The window rewrites its rows in place when a late name lookup answers.
    auto names = std::make_shared<AsyncNameResolver>(FileChangeMonitor::Shared());
    MainWindowContext context;
    context.tempFolder = &m_temp;
    context.environment = CaptureEnvironmentFor(options, m_temp, names);
    context.makeEngine = EngineCaptureFactory(context.environment);
    // Exit ends the process at once with status 1; the temporary files stay until the next start.
    // No destructor runs on this path, so no static object is torn down under a running thread.
    context.exitProcess = [](int status) {
        std::fflush(nullptr);
        ::_exit(status);
    };
    CMainDlg window(context);
    if (probe)
        probe->Watch(window);
    window.exec();
    return probe ? probe->ExitStatus() : 0;
}

CaptureEnvironment CaptureEnvironmentFor(const CommandLine& options, TempFolder& temp,
                                         std::shared_ptr<AsyncNameResolver> names)
{
    CaptureEnvironment environment;
    environment.tempFolder = &temp;
    environment.replayFile = options.replayFile;
    environment.names = std::move(names);
    environment.captureHelper = CaptureHelperPath();
    environment.makeStage = [] { return MakeDefaultProtocolStage(); };
    return environment;
}
