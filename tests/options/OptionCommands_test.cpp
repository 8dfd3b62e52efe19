// Tests of the Option commands in the main window: capture parameters after OK and Cancel, and a rule saved mid-replay.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "tests/ui/FakeCaptureControl.h"
#include "ui/options/CFilterDlg.h"
#include "ui/main/CMainDlg.h"
#include "ui/options/CProtocolOptDlg.h"
#include "protocols/DefaultProtocolStage.h"
#include "ui/options/COptionDlg.h"
#include "tests/support/Datagrams.h"
#include "ui/main/EngineCaptureControl.h"
#include "ui/options/LabelEditDelegate.h"
#include "resources/OptionResourceIds.h"
#include "ui/main/PacketListModel.h"
#include "tests/support/PcapWriter.h"
#include "resources/ResourceIds.h"
#include "platform/LocalAddresses.h"
#include "platform/SystemInfo.h"
#include "settings/CSettingsStore.h"
#include "tests/support/TempDir.h"
#include "capture/PacketStore.h"
#include "platform/WriteAll.h"
#include "settings/SettingKeys.h"

namespace {

namespace Id = OptionId;

// Runs a window command that opens the options dialog; act gets the dialog on screen.
void WithOptions(CMainDlg& window, int commandId, const std::function<void(COptionDlg&)>& act)
{
    // Command runs the dialog's modal loop and returns when it closes, so the callback has to be
    // queued first; it then fires inside that loop. Capturing acted and act by reference works
    // because this frame is still alive while the loop runs.
    bool acted = false;
    QTimer::singleShot(0, [&] {
        // A failed ASSERT leaves just this lambda. acted then stays false, so the expectation
        // after Command fails as well.
        auto* dialog = qobject_cast<COptionDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Lets events queued while opening run first, so that act finds the dialog settled on its
        // page.
        QCoreApplication::processEvents();
        acted = true;
        act(*dialog);
        // act may have ended the dialog through OnOK or OnCancel. If it did not, the modal loop
        // must be ended here or Command would not return.
        if (dialog->isVisible())
            dialog->OnCancel();
    });
    window.Command(commandId);
    // Without this check a command that opens nothing would pass, since the expectations inside
    // act would simply not run.
    EXPECT_TRUE(acted);
}

// The order of the members matters: dir comes first because the others are built from its path,
// and it is destroyed last. The environment variable and the working directory are in place before
// a test makes its window.
class OptionCommandsTest : public ::testing::Test {
protected:
    // Each call builds a fresh window over the same folder, settings file and log, so a second
    // call plays the next start of the program.
    std::unique_ptr<CMainDlg> MakeWindow()
    {
        MainWindowContext context;
        context.packetStore = &folder;
        context.catalogPath = (dir / "ProtocolFile.txt").string();
        // The engines share one log, so its counters run on when the window replaces its engine.
        // That is how the tests see a replacement.
        context.makeEngine = [this](RowSink&) { return std::make_unique<FakeCaptureControl>(log); };
        context.exitProcess = [](int) {};
        context.openUrl = [](const QUrl&) { return true; };
        return std::make_unique<CMainDlg>(std::move(context));
    }

    TempDir dir;
    ScopedEnv settingsFile{"HALVERN_SETTINGS", (dir / "settings.ini").string()};
    ScopedWorkingDirectory workingDirectory{dir.Path()};
    PacketStore folder{dir.Path().string()};
    std::shared_ptr<FakeCaptureLog> log = std::make_shared<FakeCaptureLog>();
};

TEST_F(OptionCommandsTest, OkWithAnotherInterfaceRestartsTheCaptureOnItAndCancelDoesNot)
{
    // Written before MakeWindow because the window takes its settings while it is constructed.
    WriteFileBytes(dir / "settings.ini", "[Halvern]\r\nAutoStart=FALSE\r\nTempFile=TRUE\r\nTempFileMaxSZ=5\r\n");
    auto window = MakeWindow();
    window->Parameters().interfaceIndex = 5;  // beyond any list: nothing is selected on opening
    window->Command(ResourceId::kStart);
    ASSERT_EQ(log->running, 1);
    // Taken after the start, so later comparisons count just the engines the dialogs cause,
    // however many were made before.
    const int engines = log->enginesMade;

    // Cancel after choosing, even after Apply, leaves the parameters and the engine as they were.
    WithOptions(*window, ResourceId::kOptionInterface, [&](COptionDlg& dialog) {
        // Controls are found by object name, which is the letter c followed by the control's
        // resource id.
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("c%1").arg(Id::kInterfaceAddresses));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->currentIndex(), -1);
        ASSERT_GE(combo->count(), 1);
        combo->setCurrentIndex(0);
        // Apply lets the pages save, but the window takes over capture parameters only from a
        // dialog that ended with OK. So index 5 survives although the combo box stood at 0.
        dialog.ApplyAll();
        dialog.OnCancel();
    });
    EXPECT_EQ(window->Parameters().interfaceIndex, 5);
    EXPECT_EQ(log->enginesMade, engines);
    EXPECT_EQ(log->running, 1);

    WithOptions(*window, ResourceId::kOptionInterface, [&](COptionDlg& dialog) {
        // No Apply this time: OK alone has to carry the new index to the window.
        dialog.findChild<QComboBox*>(QStringLiteral("c%1").arg(Id::kInterfaceAddresses))->setCurrentIndex(0);
        dialog.OnOK();
    });
    EXPECT_EQ(window->Parameters().interfaceIndex, 0);
    EXPECT_EQ(log->enginesMade, engines + 1) << "the engine is replaced";
    EXPECT_EQ(log->lastInterfaceIndex, 0) << "and started on the new address at once";
    // Still 1 and not 2, so the old engine no longer runs beside its replacement.
    EXPECT_EQ(log->running, 1);

    // Traffic types: the pair of the chosen button comes back on OK; the page opens with it checked.
    WithOptions(*window, ResourceId::kOptionTrafficTypes, [&](COptionDlg& dialog) {
        // The settings file written above names no traffic type, so the page opens on the button
        // that matches the default parameters.
        auto* all = dialog.findChild<QRadioButton*>(QStringLiteral("c%1").arg(Id::kTrafficAll));
        EXPECT_TRUE(all->isChecked());
        dialog.findChild<QRadioButton*>(QStringLiteral("c%1").arg(Id::kTrafficIgmp))->click();
        dialog.OnOK();
    });
    // One button sets both values, and they are checked together because they belong together. 2
    // is IGMP's number in the IP header's protocol field.
    EXPECT_EQ(window->Parameters().receiveMode, 0x98000003u);
    EXPECT_EQ(window->Parameters().socketProtocol, 2);
    WithOptions(*window, ResourceId::kOptionTrafficTypes, [&](COptionDlg& dialog) {
        // This act closes nothing; WithOptions cancels the dialog afterwards.
        EXPECT_TRUE(dialog.findChild<QRadioButton*>(QStringLiteral("c%1").arg(Id::kTrafficIgmp))->isChecked());
    });
    // The choices are kept for the next start, under keys of their own.
    {
        const CSettingsStore store;
        // Saved as unsigned decimal text: 0x98000003 becomes "2550136835", which is above the
        // largest signed 32-bit value.
        EXPECT_EQ(store.GetString(SettingKey::kReceiveMode), std::to_string(0x98000003u));
        EXPECT_EQ(store.GetString(SettingKey::kSocketProtocol), "2");
        // The interface is kept as a dotted address and not as an index. The next window looks the
        // address up again and arrives at index 0.
        EXPECT_EQ(store.GetString(SettingKey::kCaptureInterface), DottedAddress(LocalIPv4Addresses().at(0).address));
        auto next = MakeWindow();
        EXPECT_EQ(next->Parameters().receiveMode, 0x98000003u);
        EXPECT_EQ(next->Parameters().socketProtocol, 2);
        EXPECT_EQ(next->Parameters().interfaceIndex, 0);
    }

    // Stopped, OK replaces the engine without starting it.
    window->Command(ResourceId::kStop);
    // running alone would miss an engine that was started and stopped again, so the number of
    // start calls is compared too.
    const int starts = log->startCalls;
    WithOptions(*window, ResourceId::kOptionDialog, [&](COptionDlg& dialog) { dialog.OnOK(); });
    EXPECT_EQ(log->running, 0);
    EXPECT_EQ(log->startCalls, starts);
}

// A replay read from a pipe, so the test decides when each datagram arrives.
class PipeReplay {
public:
    // The pipe and the capture header exist once the constructor returns. The header waits in the
    // pipe until the replay opens the path.
    explicit PipeReplay(const std::filesystem::path& path) : m_path(path.string())
    {
        ::mkfifo(m_path.c_str(), 0600);
        // Holding the pipe open for writing also keeps the reader from meeting end of file between
        // two datagrams.
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);  // does not wait for the reader
        PcapWriter header(101);
        Write(header.Bytes());
    }
    ~PipeReplay() { End(); }
    // A fresh writer puts a file header before its record. A pcap file header is 24 bytes, and a
    // second one in mid-stream would be read as a packet record, so it is cut off.
    void Send(const std::string& datagram, std::uint32_t second)
    {
        PcapWriter one(101);
        one.Add(datagram, second);
        Write(one.Bytes().substr(24));  // the record without the file header
    }
    // Closing the descriptor gives the reader its end of file once it has drained the pipe.
    // Setting it to -1 makes a second call, such as the destructor's, do nothing.
    void End()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    const std::string& Path() const { return m_path; }

private:
    void Write(const std::string& bytes) { ASSERT_TRUE(WriteAll(m_fd, bytes.data(), bytes.size())); }
    std::string m_path;
    int m_fd = -1;
};

// Plays the event loop by hand: handle events, refresh the list, then ask done. After 30 seconds
// it returns false and leaves the failure to the caller's ASSERT, which shows the step that hung.
bool ServeUntil(CMainDlg& window, const std::function<bool()>& done)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < guard) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        window.Refresh();
        if (done())
            return true;
    }
    return false;
}

TEST(OptionCommandsReplay, WhatThePagesApplyReachesTheCaptureFromTheNextDatagramOn)
{
    TempDir dir;
    ScopedEnv settingsFile{"HALVERN_SETTINGS", (dir / "settings.ini").string()};
    ScopedWorkingDirectory workingDirectory{dir.Path()};
    WriteAcceptingRuleFiles(dir / "Resource");
    WriteFileBytes(dir / "settings.ini", "[Halvern]\r\nAutoDNSResolve=FALSE\r\nAutoStart=FALSE\r\nTempFile=FALSE\r\n"
                                         "Logging=TRUE\r\nLogFileName=Resource/FileLog.txt\r\n"
                                         "UseWindowsProtocol=FALSE\r\nVersion=" + KernelVersionText() + "\r\n");
    // The catalogue starts empty, so a protocol has no catalogue name until the test types one.
    WriteFileBytes(dir / "Resource" / "ProtocolFile.txt", "");
    PacketStore folder(dir.Path().string());
    // Declared before the window, so the pipe exists when the replay opens it and outlives the
    // window at the end.
    PipeReplay replay(dir / "replay.pcap");

    MainWindowContext context;
    context.packetStore = &folder;
    context.environment.packetStore = &folder;
    context.environment.replayFile = replay.Path();
    context.environment.makeStage = [] { return MakeDefaultProtocolStage(); };
    // The factory is made from the environment, so the environment's fields are filled in first.
    // Unlike the fixture above, this test runs the real engine.
    context.makeEngine = EngineCaptureFactory(context.environment);
    context.exitProcess = [](int) {};
    context.openUrl = [](const QUrl&) { return true; };
    CMainDlg window(std::move(context));
    const auto rows = [&] { return window.Model()->rowCount(); };

    // The replay begins without a start command. Waiting for the row makes sure this datagram was
    // handled before the rule exists.
    replay.Send(MakeIpv4(17, "10.0.0.1", "10.0.0.9", 40), 1072915200);
    ASSERT_TRUE(ServeUntil(window, [&] { return rows() == 1; }));

    // Only TCP from now on: protocol 6 through the editor's in-place label edit, then Apply.
    WithOptions(window, ResourceId::kOptionFilter, [&](COptionDlg& dialog) {
        auto* page = dialog.findChild<CFilterDlg*>();
        ASSERT_NE(page, nullptr);
        // Selects the protocol list, adds an entry and clicks it to open its editor. The text is
        // left in the open editor, so Apply itself has to take it over.
        page->OnDrop(RuleList::Protocol);
        page->OnAdd();
        QListWidget* editor = page->EditorList();
        page->OnEditorClick(editor->visualItemRect(editor->item(0)).center());
        ASSERT_NE(page->LabelEditor()->OpenEditor(), nullptr);
        page->LabelEditor()->OpenEditor()->setText("6");
        dialog.ApplyAll();
        dialog.OnCancel();
    });
    EXPECT_EQ(ReadFileBytes(dir / "Resource" / "Filter" / "protocol.txt"),
              "// Filter Rules\r\n// Halvern - IPv4 packet monitor\r\n// Check 'Protocol'\r\n\r\n6\r\n\r\n");

    replay.Send(MakeIpv4(17, "10.0.0.2", "10.0.0.9", 40), 1072915201);
    replay.Send(MakeIpv4(6, "10.0.0.3", "10.0.0.9", 40), 1072915202);
    // The pipe keeps the order, so when the TCP datagram shows up as the second row, the UDP one
    // sent before it has already been dropped.
    ASSERT_TRUE(ServeUntil(window, [&] { return rows() == 2; }));
    EXPECT_EQ(window.Rows().Text(0, 3), "10.0.0.1") << "listed before the rule";
    EXPECT_EQ(window.Rows().Text(1, 3), "10.0.0.3") << "the UDP datagram after the rule is not listed";
    EXPECT_EQ(window.Rows().Text(1, 2), "TCP/6") << "the built-in name while the catalogue has none";

    // A catalogue name typed on the Protocol page names the next datagram's protocol.
    WithOptions(window, ResourceId::kOptionProtocol, [&](COptionDlg& dialog) {
        auto* page = dialog.findChild<CProtocolOptDlg*>();
        ASSERT_NE(page, nullptr);
        // The table's row number is the protocol number, so row 6 is TCP; column 1 holds the name.
        page->List()->selectRow(6);
        page->OnListClick(page->List()->visualItemRect(page->List()->item(6, 1)).center());
        ASSERT_TRUE(page->CellEditor()->isVisible());
        page->CellEditor()->setText("Tee");
        dialog.ApplyAll();
        dialog.OnCancel();
    });
    replay.Send(MakeIpv4(6, "10.0.0.4", "10.0.0.9", 40), 1072915203);
    ASSERT_TRUE(ServeUntil(window, [&] { return rows() == 3; }));
    EXPECT_EQ(window.Rows().Text(2, 2), "Tee/6");

    // Another log file chosen on the General page gets the next datagram's record.
    WithOptions(window, ResourceId::kOptionGeneral, [&](COptionDlg& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("c%1").arg(Id::kGeneralLogFile))->setText("Resource/Other.txt");
        dialog.ApplyAll();
        dialog.OnCancel();
    });
    replay.Send(MakeIpv4(6, "10.0.0.5", "10.0.0.9", 40), 1072915204);
    // Ending the pipe at once loses nothing: the last record is still read before end of file.
    // Waiting for the end message puts that record's handling before the log files are read.
    replay.End();
    ASSERT_TRUE(ServeUntil(window, [&] { return window.StatusText().startsWith(QStringLiteral("Replay ended")); }))
        << window.StatusText().toStdString();
    ASSERT_EQ(rows(), 4);
    const std::string first = ReadFileBytes(dir / "Resource" / "FileLog.txt");
    const std::string second = ReadFileBytes(dir / "Resource" / "Other.txt");
    // Both files are checked for both addresses: a record written to the two files, or to the
    // wrong one, would fail here.
    EXPECT_NE(first.find("10.0.0.4"), std::string::npos);
    EXPECT_EQ(first.find("10.0.0.5"), std::string::npos);
    EXPECT_NE(second.find("10.0.0.5"), std::string::npos);
    EXPECT_EQ(second.find("10.0.0.4"), std::string::npos);
}

}  // namespace
