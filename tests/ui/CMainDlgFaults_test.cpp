// Main window faults: failed writes on a full disk reach the status bar; status texts from files and packets stay plain text.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>

#include <chrono>

#include "ui/main/CMainDlg.h"
#include "tests/support/Datagrams.h"
#include "protocols/DefaultProtocolStage.h"
#include "ui/main/EngineCaptureControl.h"
#include "ui/main/PacketListModel.h"
#include "tests/support/PcapWriter.h"
#include "resources/ResourceIds.h"
#include "platform/SystemInfo.h"
#include "tests/support/TempDir.h"
#include "capture/TempFolder.h"
#include "tests/support/TmpfsMount.h"

namespace {

// A window whose engine replays file, with rule files that accept everything and the temporary
// store in tempBase.
class ReplayWindow {
public:
    ReplayWindow(const std::filesystem::path& file, const std::string& tempBase, const std::string& settings)
        : m_folder(tempBase)
    {
        WriteAcceptingRuleFiles(m_dir / "Resource");
        WriteFileBytes(m_dir / "settings.ini", "[Halvern]\r\nAutoDNSResolve=FALSE\r\nAutoStart=FALSE\r\nVersion=" +
                                                   KernelVersionText() + "\r\n" + settings);
        MainWindowContext context;
        context.tempFolder = &m_folder;
        context.environment.tempFolder = &m_folder;
        context.environment.replayFile = file.string();
        context.environment.makeStage = [] { return MakeDefaultProtocolStage(); };
        context.makeEngine = EngineCaptureFactory(context.environment);
        context.exitProcess = [](int) {};
        context.openUrl = [](const QUrl&) { return true; };
        m_window = std::make_unique<CMainDlg>(std::move(context));
    }

    CMainDlg& Window() { return *m_window; }
    TempFolder& Folder() { return m_folder; }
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
    TempFolder m_folder;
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
        shown = shown || label->text() == expected || label->text() == QStringLiteral("Replay ended");
    }
    EXPECT_TRUE(shown) << replay.Window().StatusText().toStdString();
    replay.Window().Command(ResourceId::kStop);
}
