// Main window faults: failed writes on a full disk and skipped datagrams reach the status bar; status texts from files and packets stay plain text.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>

#include <sys/stat.h>

#include <chrono>

#include "ui/main/CMainDlg.h"
#include "ui/main/ElidedLabel.h"
#include "tests/support/Datagrams.h"
#include "protocols/DefaultProtocolStage.h"
#include "ui/main/EngineCaptureControl.h"
#include "ui/main/PacketListModel.h"
#include "tests/support/PcapWriter.h"
#include "resources/ResourceIds.h"
#include "platform/SystemInfo.h"
#include "settings/CSettingsStore.h"
#include "tests/support/TempDir.h"
#include "capture/PacketStore.h"
#include "tests/support/TmpfsMount.h"
#include "settings/SettingKeys.h"

namespace {

// A window whose engine replays file, with rule files that accept everything, the catalogue given
// (none when empty) and the temporary store in tempBase.
class ReplayWindow {
public:
    ReplayWindow(const std::filesystem::path& file, const std::string& tempBase, const std::string& settings,
                 const std::string& catalogue = {})
        : m_folder(tempBase)
    {
        WriteAcceptingRuleFiles(m_dir / "Resource");
        // Written before the window opens, as the replay starts then.
        if (!catalogue.empty())
            WriteFileBytes(m_dir / "Resource" / "ProtocolFile.txt", catalogue);
        WriteFileBytes(m_dir / "settings.ini", "[Halvern]\r\nAutoDNSResolve=FALSE\r\nAutoStart=FALSE\r\nVersion=" +
                                                   KernelVersionText() + "\r\n" + settings);
        MainWindowContext context;
        context.packetStore = &m_folder;
        context.environment.packetStore = &m_folder;
        context.environment.replayFile = file.string();
        context.environment.makeStage = [] { return MakeDefaultProtocolStage(); };
        context.makeEngine = EngineCaptureFactory(context.environment);
        context.exitProcess = [](int) {};
        context.openUrl = [](const QUrl&) { return true; };
        m_window = std::make_unique<CMainDlg>(std::move(context));
    }

    CMainDlg& Window() { return *m_window; }
    PacketStore& Folder() { return m_folder; }
    const std::filesystem::path& Dir() const { return m_dir.Path(); }

    // Serves events until the replay, which the window starts when it opens, has ended (at most a
    // minute, a hang guard). A Start here would restart it over the rows already listed.
    bool ReplayToTheEnd()
    {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < guard) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_window->Refresh();
            if (m_window->StatusText().startsWith(QStringLiteral("Replay ended")))
                return true;
        }
        return false;
    }

private:
    TempDir m_dir;
    ScopedEnv m_settings{"HALVERN_SETTINGS", (m_dir / "settings.ini").string()};
    ScopedWorkingDirectory m_workingDirectory{m_dir.Path()};
    PacketStore m_folder;
    std::unique_ptr<CMainDlg> m_window;
};

}  // namespace

TEST(CMainDlgFaults, FullDiskKeepsListingAndTheStatusBarCountsTheFailedWrites)
{
    if (auto reason = TmpfsMount::SkipReason())
        GTEST_SKIP() << *reason;
    std::unique_ptr<TmpfsMount> disk;
    try {
        disk = std::make_unique<TmpfsMount>(1 << 20);
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
    TempDir captureDir;
    // About four times what the disk holds, in files that are never purged.
    constexpr int kDatagrams = 4000;
    PcapWriter capture(101);
    for (int i = 0; i < kDatagrams; ++i)
        capture.Add(MakeIpv4(17, "10.5." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1), "10.4.0.1",
                             1000),
                    1100000000, static_cast<std::uint32_t>(i));
    capture.Write(captureDir / "big.pcap");

    ReplayWindow replay(captureDir / "big.pcap", disk->Path().string(), "TempFile=TRUE\r\nTempFileMaxSZ=0\r\nLogging=FALSE\r\n");
    ASSERT_TRUE(replay.ReplayToTheEnd()) << replay.Window().StatusText().toStdString();
    replay.Folder().WaitIdle();  // the store's writers finish after the rows
    replay.Window().Refresh();
    EXPECT_EQ(replay.Window().Model()->rowCount(), kDatagrams) << "every datagram is listed although files fail";
    const std::string status = replay.Window().StatusText().toStdString();
    const std::size_t failed = status.find(" writes failed");
    ASSERT_NE(failed, std::string::npos) << status;
    const std::size_t number = status.rfind(' ', failed - 1) + 1;
    const long count = std::atol(status.c_str() + number);
    EXPECT_GT(count, kDatagrams / 2) << status;
    EXPECT_LT(count, kDatagrams) << "files written before the disk filled are no failures: " << status;
    // Each datagram is either a stored file or a counted failure.
    long stored = 0;
    for (const auto& entry : std::filesystem::directory_iterator(replay.Folder().GetTempFolder())) {
        (void)entry;
        ++stored;
    }
    EXPECT_EQ(stored + count, kDatagrams) << status;
}

TEST(CMainDlgFaults, StatusTextsFromFileNamesAreShownAsPlainText)
{
    TempDir captureDir;
    const std::filesystem::path file = captureDir / "<b>bold<i>x<img src=x>.pcap";
    PcapWriter capture(101);
    capture.Add(MakeIpv4(17, "10.5.0.1", "10.4.0.1", 40), 1100000000);
    capture.Write(file);
    ReplayWindow replay(file, captureDir.Path().string(), "TempFile=FALSE\r\nLogging=FALSE\r\n");
    ASSERT_TRUE(replay.ReplayToTheEnd());
    replay.Window().Command(ResourceId::kStop);
    replay.Window().Command(ResourceId::kStart);  // "Replaying FILE" while it runs
    const QString expected = QStringLiteral("Replaying ") + QString::fromStdString(file.string());
    bool shown = false;
    const auto* statusBar = replay.Window().findChild<QStatusBar*>();
    ASSERT_NE(statusBar, nullptr);
    const auto labels = statusBar->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel* label : labels) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        const auto* elided = qobject_cast<const ElidedLabel*>(label);
        const QString text = elided != nullptr ? elided->FullText() : label->text();
        shown = shown || text == expected || text == QStringLiteral("Replay ended");
    }
    EXPECT_TRUE(shown) << replay.Window().StatusText().toStdString();
    replay.Window().Command(ResourceId::kStop);
}

TEST(CMainDlgFaults, StatusBarCountsTheDatagramsAReplaySkipped)
{
    TempDir captureDir;
    std::string six = MakeIpv4(17, "10.5.0.2", "10.4.0.1", 40);
    six[0] = '\x65';  // marked IPv4 by the link type, but version 6
    PcapWriter capture(228);
    capture.Add(MakeIpv4(17, "10.5.0.1", "10.4.0.1", 40), 1100000000);
    capture.Add(six, 1100000001);
    capture.Add(six, 1100000002);
    capture.Write(captureDir / "skips.pcap");
    ReplayWindow replay(captureDir / "skips.pcap", captureDir.Path().string(), "TempFile=FALSE\r\nLogging=FALSE\r\n");
    ASSERT_TRUE(replay.ReplayToTheEnd()) << replay.Window().StatusText().toStdString();
    replay.Window().Refresh();
    // A warning may follow (tests that run as root).
    EXPECT_TRUE(replay.Window().StatusText().startsWith(QStringLiteral("Replay ended | 1 row | 0 dropped | 2 skipped")))
        << replay.Window().StatusText().toStdString();
}

// Files that cannot be used reach the window: a refused plug-in the status bar, a settings path
// that cannot hold a change a message box naming it.
TEST(CMainDlgFaults, ARefusedPluginGoesToTheStatusBarAndALostSettingToAMessageBox)
{
    TempDir files;
    const std::filesystem::path fifo = files / "fifo.so";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    PcapWriter capture(101);
    capture.Add(MakeIpv4(17, "10.8.0.1", "10.8.0.2", 60), 1100000000);
    capture.Write(files / "one.pcap");
    ReplayWindow replay(files / "one.pcap", (files / "tmp").string(), "TempFile=FALSE\r\n",
                        "[17]\r\nName=UDP\r\nDLL=" + fifo.string() + "\r\n");
    replay.Window().show();
    ASSERT_TRUE(replay.ReplayToTheEnd());
    auto* message = replay.Window().findChild<ElidedLabel*>(QStringLiteral("statusMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->FullText().contains(QString::fromStdString("plug-in " + fifo.string())))
        << message->FullText().toStdString();

    const std::filesystem::path folder = files / "settings-folder";
    std::filesystem::create_directory(folder);
    ScopedEnv settings("HALVERN_SETTINGS", folder.string());
    EXPECT_FALSE(CSettingsStore().SetBool(SettingKey::kAutoScroll, false));
    replay.Window().Refresh();
    auto* box = replay.Window().findChild<QMessageBox*>(QStringLiteral("settingsProblem"));
    ASSERT_NE(box, nullptr) << "a lost change went unsaid";
    EXPECT_TRUE(box->text().contains(QString::fromStdString(folder.string() + " cannot be used: it is a folder")))
        << box->text().toStdString();
    box->close();
}
