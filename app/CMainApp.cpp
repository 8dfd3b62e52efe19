// Start-up and shut-down of the program: settings pass, folder pass, temporary folder, the run itself.
#include "app/CMainApp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>

#include <array>
#include <cstdlib>
#include <cstdio>

#include "settings/CSettingsStore.h"
#include "app/CaptureEnvironmentFor.h"
#include "packet/AsyncNameResolver.h"
#include "ui/main/CMainDlg.h"
#include "platform/CaptureFileWriter.h"
#include "ui/main/EngineCaptureControl.h"
#include "platform/FileCaptureSource.h"
#include "platform/FileChangeMonitor.h"
#include "packet/FilterRules.h"
#include "app/HeadlessRun.h"
#include "platform/Profile.h"
#include "platform/SystemInfo.h"

namespace {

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
    for (const RuleFileComment& file : kRuleFileComments)
        CreateIfMissing(std::string("Resource/Filter/") + file.fileName, RuleFileHeader(file.comment) + "\r\n");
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
    // A file that cannot be written ends the run before anything else happens, as a bad argument does.
    if (!options.writeFile.empty()) {
        CaptureFileWriterOpenResult opened = CaptureFileWriter::Open(options.writeFile, CaptureFileFormat::Pcap);
        if (!opened.writer) {
            std::fprintf(stderr, "halvern: %s\n", opened.error.c_str());
            return 2;
        }
        m_writer = std::move(opened.writer);
    }
    WriteDefaultSettings();
    CreateResourceFolders();
    PrepareTempFolder();
    int status = options.headless ? HeadlessRun(m_temp, m_writer).Run(options) : RunWindow(options);
    RemoveTempFolder();
    if (m_writer && !m_writer->Close()) {
        std::fprintf(stderr, "halvern: %s\n", m_writer->Error().c_str());
        if (status == 0)
            status = 2;
    }
    return status;
}

int CMainApp::RunWindow(const CommandLine& options)
{
    // A capture file that cannot be replayed (unreadable, or of a link type that is not read) is
    // refused before the window opens, as in a headless run. Standard input is left for the capture:
    // its header is read only once the capture starts.
    if (!options.replayFile.empty() && options.replayFile != "-") {
        if (const FileCaptureOpenResult opened = FileCaptureSource::Open(options.replayFile); !opened.source) {
            std::fprintf(stderr, "halvern: %s\n", opened.error.c_str());
            return 2;
        }
    }
    int argc = 1;
    char name[] = "halvern";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName("Halvern");
    std::unique_ptr<WindowWatch> watch = m_windowWatch ? m_windowWatch() : nullptr;

    // The window rewrites its rows in place when a late name lookup answers.
    auto names = std::make_shared<AsyncNameResolver>(FileChangeMonitor::Shared());
    MainWindowContext context;
    context.tempFolder = &m_temp;
    context.environment = CaptureEnvironmentFor(options, m_temp, names);
    context.environment.writer = m_writer;
    context.interfaceIndex = options.interfaceIndex.value_or(0);
    context.interfaceGiven = options.interfaceIndex.has_value();
    context.makeEngine = EngineCaptureFactory(context.environment);
    // Exit ends the process at once with status 1; the temporary files stay until the next start.
    // No destructor runs on this path, so no static object is torn down under a running thread.
    context.exitProcess = [](int status) {
        std::fflush(nullptr);
        ::_exit(status);
    };
    CMainDlg window(context);
    if (watch)
        watch->Watch(window);
    window.exec();
    return watch ? watch->ExitStatus() : 0;
}
