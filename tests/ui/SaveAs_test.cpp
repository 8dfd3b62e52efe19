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
#include "capture/PacketStore.h"
#include "settings/SettingKeys.h"

namespace {

constexpr const char* kTime = "14:03:59/21.12.2004";

class SaveAsTest : public ::testing::Test {
protected:
    // Must be stored before a window is made, because the window starts capturing on construction
    // when this setting is on.
    void SetUp() override { store.SetBool(SettingKey::kAutoStart, true); }

    std::unique_ptr<CMainDlg> MakeWindow(int interfaceIndex = 0)
    {
        MainWindowContext context;
        // The window gets a plain pointer to the store. The fixture owns the store and outlives
        // the windows, which are locals of the test bodies.
        context.packetStore = &folder;
        context.interfaceIndex = interfaceIndex;
        // The fake engine writes to the shared log, which lets a test see how it was started.
        context.makeEngine = [this](RowSink&) { return std::make_unique<FakeCaptureControl>(log); };
        // Does nothing, so that closing the window cannot end the test process.
        context.exitProcess = [](int) {};
        // Returns whatever choice holds when the command runs, so a test can change the answer
        // between two commands on the same window.
        context.chooseSaveFile = [this](QWidget*) {
            ++asked;
            return choice;
        };
        return std::make_unique<CMainDlg>(std::move(context));
    }

    // Appends a row and, when bytes are given, stores its datagram with its capture time as the
    // receive thread does: written at once, or held in memory (held).
    void AddRow(CMainDlg& window, const std::string* bytes, std::timespec when = {}, bool held = false)
    {
        // The number given by the list becomes part of the file name below. Saving finds a row's
        // datagram through that name, so number and time must be those of the row.
        const std::uint64_t number = window.Rows().AppendRow(RowTexts{kTime, "UDP/17", "a", "b", "c"}, false, {});
        if (bytes != nullptr) {
            const Datagram datagram(*bytes);
            const std::string name = PacketStore::FileName(std::to_string(number), kTime);
            if (held)
                ASSERT_TRUE(folder.QueueDatagram(name, datagram, {}, 1 << 20, when));
            else
                ASSERT_TRUE(folder.StoreDatagram(name, datagram, when));
        }
        window.Refresh();
    }

    // The status bar's message field; the other fields stay as they are.
    static QString Message(CMainDlg& window)
    {
        // The label may show a shortened text when space is short, so the full one is read. It is
        // found by its object name, which must stay in step with the window.
        return window.findChild<ElidedLabel*>(QStringLiteral("statusMessage"))->FullText();
    }

    // Declared first because the members below build their paths from it; being destroyed last, it
    // also outlasts them.
    TempDir dir;
    // Set before any window exists, so that the window and the store below use the same settings
    // file and not the user's own.
    ScopedEnv settingsFile{"HALVERN_SETTINGS", (dir / "settings.ini").string()};
    ScopedWorkingDirectory workingDirectory{dir.Path()};
    CSettingsStore store{(dir / "settings.ini").string()};
    PacketStore folder{dir.Path().string()};
    // Shared with the engines, so the log remains valid however long an engine lives.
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
    // Times within one second of the row's text, kept to the nanosecond; the third still in memory.
    const std::timespec firstTime{1103637839, 123456789}, thirdTime{1103637839, 987654321};
    AddRow(*window, &first, firstTime);
    AddRow(*window, nullptr);  // its file was purged or never stored
    // Kept in memory while the first datagram is on disk, so one save must collect from both
    // places and still follow the list order.
    AddRow(*window, &third, thirdTime, true);
    // Both rounds use the same window and rows, so saving must leave the datagrams held for the
    // next save.
    for (const bool pcapng : {false, true}) {
        const std::string name = pcapng ? "saved.pcapng" : "saved.pcap";
        // The filter flag is false in both rounds, so the pcapng file shows that an extension in
        // the name outranks the chosen filter.
        choice = SaveChoice{QString::fromStdString((dir / name).string()), false};
        window->Command(ResourceId::kSaveAs);
        const CaptureFileRecords saved = ReadCaptureFileRecords(dir / name);
        ASSERT_TRUE(saved.opened) << saved.error;
        EXPECT_EQ(saved.records, (std::vector<std::string>{first, third}));
        // The loop below indexes the times, so their number is required first.
        ASSERT_EQ(saved.times.size(), 2u);
        // pcap keeps microseconds, pcapng (nanosecond resolution) the whole time.
        const long keep = pcapng ? 1 : 1000;
        for (std::size_t i = 0; i < 2; ++i) {
            const std::timespec& expected = i == 0 ? firstTime : thirdTime;
            EXPECT_EQ(saved.times[i].tv_sec, expected.tv_sec) << name << i;
            // Integer division cuts off what the format cannot hold: with keep 1000, 123456789
            // becomes 123456000; with keep 1 it stays whole.
            EXPECT_EQ(saved.times[i].tv_nsec, expected.tv_nsec / keep * keep) << name << i;
        }
        EXPECT_EQ(Message(*window).toStdString(),
                  "Saved 2 datagrams to " + (dir / name).string() + "; 1 no longer held");
        EXPECT_TRUE(window->findChild<QStatusBar*>()->currentMessage().isEmpty())
            << "a bar-wide message would hide the state, row count and warning fields";
        EXPECT_TRUE(window->StatusText().contains(" | 3 rows | "))
            << window->StatusText().toStdString();
        struct stat st {};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
        // The mask leaves only the permission bits. Captured traffic is to be readable and
        // writable by its owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // A name without an extension gets the chosen filter's, and is written in that format.
    choice = SaveChoice{QString::fromStdString((dir / "live").string()), true};
    window->Command(ResourceId::kSaveAs);
    EXPECT_FALSE(std::filesystem::exists(dir / "live"));
    // These four bytes open a pcapng file, so the content is checked and not just the name.
    EXPECT_EQ(ReadFileBytes(dir / "live.pcapng").substr(0, 4), std::string("\x0A\x0D\x0D\x0A", 4));
    EXPECT_EQ(Message(*window).toStdString(),
              "Saved 2 datagrams to " + (dir / "live.pcapng").string() + "; 1 no longer held");
}

TEST_F(SaveAsTest, CancellingTheDialogWritesNothingAndAFailureIsReported)
{
    auto window = MakeWindow();
    const std::string bytes = MakeIpv4(17, "10.7.0.1", "10.7.0.2", 28);
    AddRow(*window, &bytes);
    // A default choice is what a cancelled dialog returns.
    choice = SaveChoice{};
    window->Command(ResourceId::kSaveAs);
    // Shows that the dialog was really asked, so the empty message comes from cancelling and not
    // from a command that never ran.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Message(*window).isEmpty());

    // The parent directory does not exist, so the file cannot be created.
    choice = SaveChoice{QString::fromStdString((dir / "missing" / "x.pcap").string()), false};
    window->Command(ResourceId::kSaveAs);
    // rfind with position 0 tests for a prefix; the system's reason after the colon varies and is
    // left open.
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

TEST(SaveListedDatagrams, ExtensionsAndFormats)
{
    // An extension already present is kept, whatever the filter says. A dot in a directory name or
    // at the start of the file name does not begin an extension, so "/t/.trace" still gets one.
    const struct {
        const char* path;
        bool pcapng;
        const char* expected;
    } cases[] = {
        {"/t/live", false, "/t/live.pcap"},       {"/t/live", true, "/t/live.pcapng"},
        {"/t/live.pcap", true, "/t/live.pcap"},   {"/t/live.cap", false, "/t/live.cap"},
        {"/t/x.d/live", false, "/t/x.d/live.pcap"}, {"/t/.trace", true, "/t/.trace.pcapng"},
        {"live", false, "live.pcap"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SavePathWithExtension(c.path, c.pcapng), c.expected) << c.path << c.pcapng;

    // The extensions .pcap and .pcapng decide the format in any letter case.
    EXPECT_EQ(SaveFormatFor("a.pcap", true), CaptureFileFormat::Pcap);
    EXPECT_EQ(SaveFormatFor("a.PCAPNG", false), CaptureFileFormat::Pcapng);
    EXPECT_EQ(SaveFormatFor("a", false), CaptureFileFormat::Pcap);
    // .cap does not name one format, so the filter decides, as it does for a name without an
    // extension.
    EXPECT_EQ(SaveFormatFor("a.cap", true), CaptureFileFormat::Pcapng);
}
