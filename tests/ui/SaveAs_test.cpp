// File > Save As in the window: the held datagrams of the listed rows, in order, and the report of what was no longer held.
#include <gtest/gtest.h>

#include <QStatusBar>

#include <sys/stat.h>

#include "ui/main/CMainDlg.h"
#include "ui/main/ElidedLabel.h"
#include "settings/CSettingsStore.h"
#include "tests/support/CaptureFileRecords.h"
#include "tests/support/Datagrams.h"
#include "tests/ui/FakeCaptureControl.h"
#include "ui/main/PacketListModel.h"
#include "resources/ResourceIds.h"
#include "ui/main/SaveListedDatagrams.h"
#include "tests/support/TempDir.h"
#include "capture/TempFolder.h"

namespace {

constexpr const char* kTime = "14:03:59/21.12.2004";

class SaveAsTest : public ::testing::Test {
protected:
    void SetUp() override { store.SetBool("AutoStart", true); }

    std::unique_ptr<CMainDlg> MakeWindow(int interfaceIndex = 0)
    {
        MainWindowContext context;
        context.tempFolder = &folder;
        context.interfaceIndex = interfaceIndex;
        context.makeEngine = [this](RowSink&) { return std::make_unique<FakeCaptureControl>(log); };
        context.exitProcess = [](int) {};
        context.chooseSaveFile = [this](QWidget*) {
            ++asked;
            return choice;
        };
        return std::make_unique<CMainDlg>(std::move(context));
    }

    // Appends a row and, when bytes are given, stores its datagram as the receive thread does.
    void AddRow(CMainDlg& window, const std::string* bytes)
    {
        const std::uint64_t number = window.Rows().AppendRow(RowTexts{kTime, "UDP/17", "a", "b", "c"}, false, {});
        if (bytes != nullptr) {
            std::string copy = *bytes;
            WSABUF datagram{static_cast<std::uint32_t>(copy.size()), copy.data()};
            ASSERT_TRUE(folder.StoreDatagram(TempFolder::FileName(std::to_string(number), kTime), datagram));
        }
        window.Refresh();
    }

    // The status bar's message field; the other fields stay as they are.
    static QString Message(CMainDlg& window)
    {
        return window.findChild<ElidedLabel*>(QStringLiteral("statusMessage"))->FullText();
    }

    TempDir dir;
    ScopedEnv settingsFile{"HALVERN_SETTINGS", (dir / "settings.ini").string()};
    ScopedWorkingDirectory workingDirectory{dir.Path()};
    CSettingsStore store{(dir / "settings.ini").string()};
    TempFolder folder{dir.Path().string()};
    std::shared_ptr<FakeCaptureLog> log = std::make_shared<FakeCaptureLog>();
    SaveChoice choice;
    int asked = 0;
};

}  // namespace

TEST_F(SaveAsTest, WritesTheHeldDatagramsInListOrderAndCountsTheOthers)
{
    auto window = MakeWindow();
    const std::string first = MakeIpv4(17, "10.7.0.1", "10.7.0.2", 28);
    const std::string third = MakeIpv4(6, "10.7.0.3", "10.7.0.4", 61);
    AddRow(*window, &first);
    AddRow(*window, nullptr);  // its file was purged or never stored
    AddRow(*window, &third);
    for (const bool pcapng : {false, true}) {
        const std::string name = pcapng ? "saved.pcapng" : "saved.pcap";
        choice = SaveChoice{QString::fromStdString((dir / name).string()), false};
        window->Command(ResourceId::kSaveAs);
        const CaptureFileRecords saved = ReadCaptureFileRecords(dir / name);
        ASSERT_TRUE(saved.opened) << saved.error;
        EXPECT_EQ(saved.records, (std::vector<std::string>{first, third}));
        ASSERT_EQ(saved.times.size(), 2u);
        EXPECT_EQ(saved.times[0].tv_sec, RowTime(kTime)->tv_sec);
        EXPECT_EQ(Message(*window).toStdString(),
                  "Saved 2 datagrams to " + (dir / name).string() + "; 1 no longer held");
        EXPECT_TRUE(window->findChild<QStatusBar*>()->currentMessage().isEmpty())
            << "a bar-wide message would hide the state, row count and warning fields";
        EXPECT_TRUE(window->StatusText().contains(" | 3 rows | "))
            << window->StatusText().toStdString();
        struct stat st {};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // The chosen filter decides for a name without a capture file extension.
    choice = SaveChoice{QString::fromStdString((dir / "noext").string()), true};
    window->Command(ResourceId::kSaveAs);
    EXPECT_EQ(ReadFileBytes(dir / "noext").substr(0, 4), std::string("\x0A\x0D\x0D\x0A", 4));
}

TEST_F(SaveAsTest, CancellingTheDialogWritesNothingAndAFailureIsReported)
{
    auto window = MakeWindow();
    const std::string bytes = MakeIpv4(17, "10.7.0.1", "10.7.0.2", 28);
    AddRow(*window, &bytes);
    choice = SaveChoice{};
    window->Command(ResourceId::kSaveAs);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Message(*window).isEmpty());

    choice = SaveChoice{QString::fromStdString((dir / "missing" / "x.pcap").string()), false};
    window->Command(ResourceId::kSaveAs);
    EXPECT_EQ(Message(*window).toStdString().rfind("Save failed: cannot write capture file " +
                                                       (dir / "missing" / "x.pcap").string() + ": ",
                                                   0),
              0u)
        << Message(*window).toStdString();
}

TEST_F(SaveAsTest, TheInterfaceGivenOnTheCommandLineIsTheStartingChoice)
{
    auto window = MakeWindow(2);
    EXPECT_EQ(window->Parameters().interfaceIndex, 2);
    EXPECT_EQ(log->lastInterfaceIndex, 2) << "AutoStart started on it";
}

TEST(SaveListedDatagrams, RowTimesAndFormats)
{
    const std::optional<std::timespec> when = RowTime("14:03:59/21.12.2004");
    ASSERT_TRUE(when);
    std::tm local{};
    ::localtime_r(&when->tv_sec, &local);
    EXPECT_EQ(local.tm_hour, 14);
    EXPECT_EQ(local.tm_min, 3);
    EXPECT_EQ(local.tm_sec, 59);
    EXPECT_EQ(local.tm_mday, 21);
    EXPECT_EQ(local.tm_mon, 11);
    EXPECT_EQ(local.tm_year, 104);
    for (const char* bad : {"", "14:03:59", "14:03:59/21.12.2004x", "garbage"})
        EXPECT_FALSE(RowTime(bad)) << bad;

    EXPECT_EQ(SaveFormatFor("a.pcap", true), CaptureFileFormat::Pcap);
    EXPECT_EQ(SaveFormatFor("a.PCAPNG", false), CaptureFileFormat::Pcapng);
    EXPECT_EQ(SaveFormatFor("a", false), CaptureFileFormat::Pcap);
    EXPECT_EQ(SaveFormatFor("a.cap", true), CaptureFileFormat::Pcapng);
}
