// Start-up and shut-down of the program: settings pass, folder pass, temporary folder, the run itself.
#include "app/CMainApp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "settings/CSettingsStore.h"
#include "app/CaptureEnvironmentFor.h"
#include "packet/AsyncNameResolver.h"
#include "ui/main/CMainDlg.h"
#include "platform/CaptureFileWriterFactory.h"
#include "ui/main/EngineCaptureControl.h"
#include "platform/FileCaptureSource.h"
#include "platform/SameFile.h"
#include "platform/FileChangeMonitor.h"
#include "platform/FileNotices.h"
#include "packet/FilterRules.h"
#include "app/HeadlessRun.h"
#include "platform/IniFile.h"
#include "platform/SystemInfo.h"
#include "settings/SettingKeys.h"

namespace {

void SayFailed(const std::string& line)
{
    FileNotices::Shared().Report(FileNotices::Kind::Failed, line);
}

// Makes a folder; one that cannot be made (or something else in its place) is said. False then.
bool MakeFolder(const char* path)
{
    if (::mkdir(path, 0755) == 0)
        return true;
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    SayFailed(std::string("folder ") + path + " cannot be made: " +
              (error == EEXIST ? "something else is in its place" : std::strerror(error)));
    return false;
}

// Creates path with bytes unless something already exists there; a file that cannot be made is said.
void CreateIfMissing(const std::string& path, const std::string& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (errno != EEXIST)
            SayFailed("rule file " + path + " cannot be made: " + std::strerror(errno));
        return;
    }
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
    if (store.GetString(SettingKey::kVersion) == version)
        return;
    store.SetBool(SettingKey::kAlwaysOnTop, false);
    store.SetBool(SettingKey::kAutoDNSResolve, true);
    store.SetBool(SettingKey::kAutoScroll, true);
    store.SetBool(SettingKey::kAutoStart, true);
    store.SetString(SettingKey::kDNSFileLocation, "Resource/FileDNS.txt");
    store.SetString(SettingKey::kLogFileName, "Resource/FileLog.txt");
    store.SetBool(SettingKey::kLogging, false);
    store.SetBool(SettingKey::kTempFile, true);
    store.SetString(SettingKey::kTempFileMaxSZ, "5");
    store.SetBool(SettingKey::kTransparent, false);
    store.SetBool(SettingKey::kUseDNSFile, true);
    store.SetString(SettingKey::kVersion, version);
}

bool CMainApp::CreateResourceFolders()
{
    if (!MakeFolder("Resource"))
        return false;
    // Opening without truncation keeps an existing catalogue byte for byte; a missing one is created
    // empty. O_NONBLOCK and O_NOFOLLOW: nothing planted in its place is waited for or followed.
    int fd = ::open("Resource/ProtocolFile.txt", O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
    if (fd >= 0)
        ::close(fd);
    const bool filter = MakeFolder("Resource/Filter");
    MakeFolder("Resource/PlugIns");
    if (!filter)
        return false;
    // A missing field rule file would reject every datagram, so a first start would list nothing.
    // Each missing rule file is created as the Filter page writes an empty list; existing ones stay.
    for (const RuleFileComment& file : kRuleFileComments)
        CreateIfMissing(std::string("Resource/Filter/") + file.fileName, RuleFileHeader(file.comment) + "\r\n");
    // Each rule file is read once now, so one that cannot be used is said before the capture starts
    // rather than rejecting every datagram in silence.
    bool usable = true;
    for (const RuleFileComment& file : kRuleFileComments)
        usable = ReadRuleValues(RuleFilePath(file.fileName)).opened && usable;
    return usable;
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
    // A file that cannot be written ends the run before anything else happens, as a bad argument does;
    // so does writing over the file being replayed, which opening it for writing would empty.
    if (!options.writeFile.empty() && !options.replayFile.empty() &&
        NamesReplayedFile(options.replayFile, options.writeFile)) {
        std::fprintf(stderr, "halvern: %s is the replayed file: writing it would destroy it before it is read\n",
                     options.writeFile.c_str());
        return 2;
    }
    if (!options.writeFile.empty()) {
        CaptureFileWriterOpenResult opened = CaptureFileWriterFactory::Open(options.writeFile, CaptureFileFormat::Pcap);
        if (!opened.writer) {
            std::fprintf(stderr, "halvern: %s\n", opened.error.c_str());
            return 2;
        }
        m_writer = std::move(opened.writer);
    }
    // Headless, what cannot be used is said on standard error as it is found; the window shows it.
    if (options.headless)
        FileNotices::Shared().PrintTo(stderr);
    WriteDefaultSettings();
    if (!CreateResourceFolders() && options.headless) {
        FileNotices::Shared().PrintTo(nullptr);
        return 1;
    }
    PrepareTempFolder();
    int status = options.headless ? HeadlessRun(m_temp, m_writer).Run(options) : RunWindow(options);
    RemoveTempFolder();
    // A rule file that could not be read during the run: the rows listed were not what the rules ask.
    if (options.headless && status == 0 && FileNotices::Shared().AnyFailed())
        status = 1;
    if (options.headless)
        FileNotices::Shared().PrintTo(nullptr);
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
    // refused before the window opens, as in a headless run. Standard input and FIFOs are left for
    // the capture: their header is read only once the capture starts, and opening a FIFO here and
    // closing it again would let its writer find no reader.
    struct stat replayed {};
    const bool fifo = ::stat(options.replayFile.c_str(), &replayed) == 0 && S_ISFIFO(replayed.st_mode);
    if (!options.replayFile.empty() && options.replayFile != "-" && !fifo) {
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
    context.packetStore = &m_temp;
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
