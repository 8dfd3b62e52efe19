// Tests of the main window: menu states and retry, stored toggles, Open, Copy, context menu, Resolve, layout.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolTip>

#include <arpa/inet.h>

#include <map>

#include "ui/hexview/CHexView.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/ElidedLabel.h"
#include "protocols/CProtocolCatalog.h"
#include "settings/CSettingsStore.h"
#include "tests/ui/FakeCaptureControl.h"
#include "ui/main/MainLayout.h"
#include "ui/main/PacketListModel.h"
#include "ui/main/PacketListView.h"
#include "resources/ResourceBuilder.h"
#include "resources/ResourceIds.h"
#include "platform/Resolver.h"
#include "tests/support/TempDir.h"
#include "capture/PacketStore.h"
#include "settings/SettingKeys.h"

namespace {

namespace Id = ResourceId;

// Answers lookups from two tables and counts them.
class FakeResolver : public Resolver {
public:
    // Keys are addresses in network byte order, the form Address() returns, so table entries and
    // lookups agree without conversion.
    std::map<std::uint32_t, std::string> names;
    std::map<std::string, std::uint32_t> addresses;
    std::optional<std::string> ReverseLookup(std::uint32_t address) override
    {
        const auto found = names.find(address);
        return found == names.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::optional<std::uint32_t> ForwardLookup(const std::string& name) override
    {
        const auto found = addresses.find(name);
        return found == addresses.end() ? std::nullopt : std::optional<std::uint32_t>(found->second);
    }
    std::optional<ProtocolDbEntry> ProtocolByNumber(int) override { return std::nullopt; }
};

// Returns the address as in_addr holds it, in network byte order. The value is meant as a key or
// result for FakeResolver's tables, not for arithmetic.
std::uint32_t Address(const char* dotted)
{
    in_addr address{};
    ::inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

class CMainDlgTest : public ::testing::Test {
protected:
    // Runs before each test body, so these values are stored before a window reads them. Auto
    // start is off so that a test's own Start command is what starts the engine; a test that wants
    // another value overwrites it before MakeWindow.
    void SetUp() override
    {
        store.SetBool(SettingKey::kAutoStart, false);
        store.SetBool(SettingKey::kAutoScroll, true);
        store.SetBool(SettingKey::kLogging, true);
    }

    // Builds a window whose contacts with the outside are replaced by fixture members: the folder,
    // the resolver, the engine, process exit, the browser and the beep. The callbacks capture this
    // and the context holds pointers to members, so a window must be destroyed before the fixture.
    std::unique_ptr<CMainDlg> MakeWindow(const std::string& replayFile = {})
    {
        MainWindowContext context;
        context.environment.replayFile = replayFile;
        context.packetStore = &folder;
        context.resolver = &resolver;
        context.catalogPath = (dir / "ProtocolFile.txt").string();
        // The row sink is ignored: the fake engine delivers no rows, and tests append them through
        // window.Rows(). Every engine shares one log, so counts survive an engine being replaced.
        context.makeEngine = [this](RowSink&) { return std::make_unique<FakeCaptureControl>(log); };
        // Only records the status and returns, so unlike a real process exit the code after the
        // call goes on running, and the test can check the state it leaves.
        context.exitProcess = [this](int status) { exitStatus = status; };
        context.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return openable;
        };
        context.beep = [this] { ++beeps; };
        return std::make_unique<CMainDlg>(std::move(context));
    }

    // The id must exist in the menu bar, because the command that is found is dereferenced
    // directly.
    bool Enabled(CMainDlg& window, int id) { return ResourceBuilder::FindCommand(window.MenuBar(), id)->isEnabled(); }
    bool Checked(CMainDlg& window, int id) { return ResourceBuilder::FindCommand(window.MenuBar(), id)->isChecked(); }

    // Appends a row, stores its file when bytes are given and selects it.
    void AddRow(CMainDlg& window, const std::string& protocol, const std::string& source,
                const std::string& destination, const std::string* bytes = nullptr)
    {
        // The model hands out the row's number, which starts at 1. The same number and time text
        // then name the stored file, so both must match the row for Open to find its bytes.
        const std::uint64_t number =
            window.Rows().AppendRow(RowTexts{"14:03:59/21.12.2004", protocol, source, destination, "summary"},
                                    false, {});
        if (bytes != nullptr) {
            const Datagram datagram(*bytes);
            ASSERT_TRUE(folder.StoreDatagram(PacketStore::FileName(std::to_string(number), "14:03:59/21.12.2004"),
                                             datagram));
        }
        // The appended row has to be published to the view before it can be selected, so Refresh
        // comes first.
        window.Refresh();
        // Numbers count from 1 and view rows from 0, so number 3 selects row 2. This holds as long
        // as numbering restarts whenever the list is cleared.
        window.ListView()->selectRow(static_cast<int>(number) - 1);
    }

    // Declared first because the members below build their paths from it. Members are destroyed in
    // reverse order, so the folder also outlives everything that uses it.
    TempDir dir;
    ScopedEnv settingsFile{"HALVERN_SETTINGS", (dir / "settings.ini").string()};
    ScopedWorkingDirectory workingDirectory{dir.Path()};
    CSettingsStore store{(dir / "settings.ini").string()};
    PacketStore folder{dir.Path().string()};
    FakeResolver resolver;
    std::shared_ptr<FakeCaptureLog> log = std::make_shared<FakeCaptureLog>();
    // Stays at -1 until exitProcess is called, which tells "not ended" from the status 1 that Exit
    // passes.
    int exitStatus = -1;
    std::vector<QUrl> opened;
    bool openable = true;  // what the fake desktop answers
    int beeps = 0;
};

// Walks one window through start, stop, a refused start and two retry ticks. The ticks are called
// by hand, so the test does not wait for the timer.
TEST_F(CMainDlgTest, MenuStatesThroughStartStopAndAFailingStartThatLaterSucceeds)
{
    auto window = MakeWindow();
    EXPECT_EQ(window->windowTitle(), "Halvern");
    EXPECT_TRUE(Enabled(*window, Id::kStart));
    // Before the first command both Start and Stop are enabled. From the first Start or Stop on,
    // only one of them is.
    EXPECT_TRUE(Enabled(*window, Id::kStop));
    EXPECT_EQ(log->startCalls, 0) << "AutoStart is off";

    window->Command(Id::kStart);
    EXPECT_FALSE(Enabled(*window, Id::kStart));
    EXPECT_TRUE(Enabled(*window, Id::kStop));
    EXPECT_EQ(log->running, 1);

    window->Command(Id::kStop);
    EXPECT_TRUE(Enabled(*window, Id::kStart));
    EXPECT_FALSE(Enabled(*window, Id::kStop));
    EXPECT_EQ(log->running, 0);
    EXPECT_TRUE(window->StatusText().startsWith("Stopped"));

    // The fake now refuses to start. The window must then look as if it were running, with Start
    // disabled and Stop enabled, because the pending retry is something the user can stop.
    log->failStarts = true;
    window->Parameters().interfaceIndex = 99;
    window->Command(Id::kStart);
    EXPECT_TRUE(window->RetryTimerActive());
    EXPECT_FALSE(Enabled(*window, Id::kStart));
    EXPECT_TRUE(Enabled(*window, Id::kStop));
    EXPECT_TRUE(window->StatusText().startsWith("no address at interface index")) << window->StatusText().toStdString();
    // This tick fails too and must leave the timer active; only the tick that succeeds ends the
    // retry.
    window->RetryTick();
    EXPECT_TRUE(window->RetryTimerActive());
    log->failStarts = false;
    window->RetryTick();
    EXPECT_FALSE(window->RetryTimerActive());
    EXPECT_EQ(log->running, 1);
    // The highest number of engines running at once, over the first run and the retries: no retry
    // may start a second engine beside a running one.
    EXPECT_EQ(log->maxRunning, 1);
    EXPECT_TRUE(window->StatusText().startsWith("Capturing")) << window->StatusText().toStdString();
}

TEST_F(CMainDlgTest, StopDuringTheRetryEndsIt)
{
    auto window = MakeWindow();
    log->failStarts = true;
    window->Command(Id::kStart);
    window->Command(Id::kStop);
    EXPECT_FALSE(window->RetryTimerActive());
    log->failStarts = false;
    // A tick that arrives after Stop must do nothing, although a start would succeed by now.
    window->RetryTick();
    EXPECT_EQ(log->running, 0);
}

TEST_F(CMainDlgTest, AutoStartStartsAtOpening)
{
    // Must come before MakeWindow, since the setting is acted on while the window opens.
    store.SetBool(SettingKey::kAutoStart, true);
    auto window = MakeWindow();
    EXPECT_EQ(log->running, 1);
    EXPECT_FALSE(Enabled(*window, Id::kStart));
    EXPECT_TRUE(Checked(*window, Id::kAutoStart));
}

TEST_F(CMainDlgTest, TogglesAreStoredAndTransparentIsAppliedAtStart)
{
    store.SetBool(SettingKey::kTransparent, true);
    store.SetBool(SettingKey::kAlwaysOnTop, false);
    auto window = MakeWindow();
    EXPECT_TRUE(window->Flags().transparent);
    EXPECT_TRUE(Checked(*window, Id::kTransparent));
    // The opacity is 200 of 255, about 0.784. The tolerance leaves room for rounding when the
    // window stores it.
    EXPECT_NEAR(window->windowOpacity(), 200.0 / 255.0, 0.01);
    EXPECT_TRUE(Checked(*window, Id::kAutoScroll));
    window->Command(Id::kTransparent);
    // Switches are stored as the texts TRUE and FALSE, and the command writes them at once rather
    // than when the window closes.
    EXPECT_EQ(store.GetString(SettingKey::kTransparent), "FALSE");
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);

    window->Command(Id::kAutoScroll);
    EXPECT_FALSE(Checked(*window, Id::kAutoScroll));
    EXPECT_EQ(store.GetString(SettingKey::kAutoScroll), "FALSE");
    // No Start was given in this test, so the choice has to reach the engine side without a
    // running capture.
    EXPECT_FALSE(log->lastAutoScroll) << "the engine follows from the next datagram on";

    window->Command(Id::kLogging);
    EXPECT_EQ(store.GetString(SettingKey::kLogging), "FALSE");
    EXPECT_FALSE(log->lastLogging);
    window->Command(Id::kAutoStart);
    EXPECT_EQ(store.GetString(SettingKey::kAutoStart), "TRUE");
    EXPECT_TRUE(Checked(*window, Id::kAutoStart));
    EXPECT_EQ(log->startCalls, 0) << "Auto start takes effect at the next opening";
}

TEST_F(CMainDlgTest, SizePositionAndColumnWidthsAreKeptForTheNextStart)
{
    {
        // The inner scope destroys the first window before the second is made, so the values can
        // reach the second one only through the settings.
        auto window = MakeWindow();
        window->show();
        // setGeometry and geometry() both leave out the window frame, so the numbers can be
        // compared directly below.
        window->setGeometry(120, 90, 710, 480);
        window->ListView()->setColumnWidth(2, 233);
        window->ListView()->setColumnWidth(5, 321);
        window->reject();  // Escape, the close button and Exit all end here
    }
    EXPECT_FALSE(store.GetString(SettingKey::kWindowGeometry).empty());
    auto next = MakeWindow();
    next->show();
    EXPECT_EQ(next->geometry().size(), QSize(710, 480));
    EXPECT_EQ(next->geometry().topLeft(), QPoint(120, 90));
    EXPECT_EQ(next->ListView()->columnWidth(2), 233);
    EXPECT_EQ(next->ListView()->columnWidth(5), 321);
}

TEST_F(CMainDlgTest, OpenShowsTheStoredBytesAndAPurgedFileIsSaidInTheStatusBar)
{
    auto window = MakeWindow();
    // The length is given because the data holds zero bytes; built from the literal alone, the
    // string would end after the first byte.
    const std::string bytes("\x45\x00\x00\x1c\x00\x01\x00\x00\x40\x01", 10);
    AddRow(*window, "ICMP/1", "10.0.0.1", "10.0.0.2", &bytes);
    window->Command(Id::kOpen);
    ASSERT_FALSE(window->HexView()->isHidden());
    const HexLayout& layout = window->HexView()->Layout();
    EXPECT_EQ(std::string(layout.Data().begin(), layout.Data().end()), bytes);
    EXPECT_TRUE(layout.ShowOffsets() && layout.ShowHex() && layout.ShowText() && layout.WideOffsets());

    // Calls the click handler directly. Clicking a row closes the hex view and returns its space
    // to the list.
    window->RowClicked();
    EXPECT_TRUE(window->HexView()->isHidden());

    AddRow(*window, "ICMP/1", "10.0.0.1", "10.0.0.2");  // row 2 has no file
    window->Command(Id::kOpen);
    EXPECT_TRUE(window->HexView()->isHidden());
    EXPECT_EQ(window->HexView()->Layout().Length(), 10) << "the content stays until the next Open";
    // FullText is compared because the label may shorten what it displays. The row in the message
    // is the number counted from 1, not the view's index 1.
    EXPECT_EQ(window->findChild<ElidedLabel*>(QStringLiteral("statusMessage"))->FullText(),
              QStringLiteral("Row 2: its bytes are no longer held (temporary files off, cleared or purged)"));
}

TEST_F(CMainDlgTest, ClearEmptiesTheListAndTheTemporaryFolder)
{
    auto window = MakeWindow();
    const std::string bytes("\x45\x00", 2);
    AddRow(*window, "ICMP/1", "10.0.0.1", "10.0.0.2", &bytes);
    window->Command(Id::kClear);
    EXPECT_EQ(window->Model()->rowCount(), 0);
    // The name is the one AddRow gave the first row's file, so this shows that the file itself is
    // gone and not just its row.
    EXPECT_FALSE(folder.ReadDatagram(PacketStore::FileName("1", "14:03:59/21.12.2004")).has_value());
    AddRow(*window, "TCP/6", "10.0.0.3", "10.0.0.4");
    // Numbering starts again at 1 after Clear. AddRow depends on it, as it selects the view row
    // number - 1.
    EXPECT_EQ(window->Model()->data(window->Model()->index(0, 0)).toString(), "1");
}

TEST_F(CMainDlgTest, CopyPutsTheRowsLineOnTheClipboard)
{
    auto window = MakeWindow();
    // Two equal rows come first, so the copied line can match only if it is taken from the
    // selected third row.
    AddRow(*window, "UDP/17", "10.0.0.1", "10.0.0.2");
    AddRow(*window, "UDP/17", "10.0.0.1", "10.0.0.2");
    AddRow(*window, "TCP/6", "10.0.0.5", "host.example");
    window->RowClicked();
    window->Command(Id::kCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "Packet Num.(3), Time/Date(14:03:59/21.12.2004), Prt./Num.(TCP/6), Src. IP(10.0.0.5), "
              "Dst. IP(host.example), Other(summary)");
}

TEST_F(CMainDlgTest, ContextMenuTextsComeFromTheCatalogue)
{
    // Writes to the same path that MakeWindow passes as catalogPath, and does so before the window
    // is made.
    const CProtocolCatalog catalog((dir / "ProtocolFile.txt").string());
    // The key is the number after the slash in the row's protocol text: "TCP/6" finds entry "6".
    catalog.SetEntry("6", ProtocolEntry{"TCP", "Transmission Control", "", "793", "http://example.org/rfc793"});
    catalog.SetEntry("17", ProtocolEntry{"UDP", "User Datagram", "", "", ""});
    auto window = MakeWindow();

    struct Case {
        const char* protocol;
        const char* rfc;
        bool rfcEnabled;
        const char* url;
        bool urlEnabled;
    };
    // The cases are a full entry, an entry with only a description, and no entry. The first text
    // joins the description and the number: "Transmission Control", " RFC: ", "793". A description
    // alone still leaves the item enabled; only a missing entry disables it.
    const Case cases[] = {{"TCP/6", "Transmission Control RFC: 793", true, "URL: http://example.org/rfc793", true},
                          {"UDP/17", "User Datagram", true, "(NO URL)", false},
                          {"XYZ/200", "(No Information)", false, "(NO URL)", false}};
    for (const Case& c : cases) {
        AddRow(*window, c.protocol, "10.0.0.1", "10.0.0.2");
        // The caller owns the returned menu. It is built anew for the row selected at that moment,
        // so each pass sees its own row's texts.
        std::unique_ptr<QMenu> menu(window->CreateContextMenu());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->defaultAction(), ResourceBuilder::FindCommand(menu.get(), Id::kOpen));
        QAction* rfc = ResourceBuilder::FindCommand(menu.get(), Id::kRfc);
        QAction* url = ResourceBuilder::FindCommand(menu.get(), Id::kUrl);
        EXPECT_EQ(rfc->text().toStdString(), c.rfc);
        EXPECT_EQ(rfc->isEnabled(), c.rfcEnabled) << c.protocol;
        EXPECT_EQ(url->text().toStdString(), c.url);
        EXPECT_EQ(url->isEnabled(), c.urlEnabled) << c.protocol;
    }

    window->ListView()->selectRow(0);
    window->Command(Id::kUrl);
    window->Command(Id::kRfc);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), "http://example.org/rfc793");
    // The RFC is opened as a local file named by its number, here "793" in the temporary folder,
    // which is both the working directory and the catalogue's folder.
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(QString::fromStdString((dir / "793").string())));
    // The UDP row's item is enabled in the menu, yet its entry has no RFC number, so the command
    // has no file to open.
    window->ListView()->selectRow(1);
    window->Command(Id::kRfc);
    EXPECT_EQ(opened.size(), 2u) << "a description alone opens nothing";
}

TEST_F(CMainDlgTest, NoSelectedRowMeansNoMenuAndNoCommand)
{
    auto window = MakeWindow();
    // Appended directly because AddRow would also select the row, and this test needs a row that
    // is present but not selected.
    window->Rows().AppendRow(RowTexts{"t", "TCP/6", "10.0.0.1", "10.0.0.2", "x"}, false, {});
    window->Refresh();
    EXPECT_EQ(window->CreateContextMenu(), nullptr);
    // A known text on the clipboard shows that Copy left it alone; an empty result could not be
    // told from a cleared clipboard.
    QGuiApplication::clipboard()->setText("before");
    window->Command(Id::kCopy);
    window->Command(Id::kResolve);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

// Each address cell is switched by what it holds: an address is looked up as a name, a name as an
// address. One command can therefore move the two columns in opposite directions, and a cell whose
// lookup fails keeps its text.
TEST_F(CMainDlgTest, ResolveSwitchesBothAddressColumnsBothWays)
{
    resolver.names[Address("10.0.0.1")] = "alpha.example";
    // This lookup succeeds, but the name holds spaces and a tab, so the window must refuse it and
    // keep the address.
    resolver.names[Address("10.0.0.9")] = "bad name\twith tab";
    resolver.addresses["beta.example"] = Address("192.168.7.8");
    auto window = MakeWindow();
    AddRow(*window, "TCP/6", "10.0.0.1", "beta.example");
    window->Command(Id::kResolve);
    // Columns count from 0: 3 is the source and 4 the destination.
    EXPECT_EQ(window->Rows().Text(0, 3), "alpha.example");
    EXPECT_EQ(window->Rows().Text(0, 4), "192.168.7.8");
    resolver.addresses["alpha.example"] = Address("10.0.0.1");
    window->Command(Id::kResolve);
    EXPECT_EQ(window->Rows().Text(0, 3), "10.0.0.1");
    EXPECT_EQ(window->Rows().Text(0, 4), "192.168.7.8") << "no reverse entry: the address stays";
    AddRow(*window, "TCP/6", "10.0.0.9", "10.0.0.2");
    window->Command(Id::kResolve);
    EXPECT_EQ(window->Rows().Text(1, 3), "10.0.0.9") << "an invalid host name is never shown";
    EXPECT_EQ(window->Rows().Text(1, 4), "10.0.0.2") << "a failed lookup keeps the address";
}

TEST_F(CMainDlgTest, LayoutKeepsMarginsAndTheHexViewsBytesPerRowFollowsTheWidth)
{
    auto window = MakeWindow();
    window->show();
    // 100 bytes are more than the largest row asked for below, 69, so the data length does not
    // limit the row.
    const std::string bytes(100, 'x');
    AddRow(*window, "TCP/6", "10.0.0.1", "10.0.0.2", &bytes);
    window->resize(640, 480);
    QCoreApplication::processEvents();
    const QWidget* client = window->ListView()->parentWidget();
    // The margin is 7 pixels on each side, 14 in each direction: a client area 640 wide holds a
    // list 626 wide.
    EXPECT_EQ(window->ListView()->geometry(), QRect(7, 7, client->width() - 14, client->height() - 14));

    window->Command(Id::kOpen);
    // The pairs fit one byte for every 25 pixels beyond the first 175: (700 - 175) / 25 is 21, and
    // (1280 - 175) / 25 is 44.2, cut to 44.
    for (const auto& [width, perRow] :
         {std::pair{700, 21}, std::pair{500, 13}, std::pair{900, 29}, std::pair{1280, 44}, std::pair{1920, 69}}) {
        // The outer width counts the frame, which the platform may add around the client.
        window->resize(width - (window->frameGeometry().width() - window->width()), 480);
        // The resize has to be carried through to the child widgets before their geometry is read.
        QCoreApplication::processEvents();
        ASSERT_EQ(window->frameGeometry().width(), width);
        const HexLayout& hex = window->HexView()->Layout();
        EXPECT_EQ(hex.RequestedBytesPerRow(), perRow) << width;
        // The view shows as many of them as its width holds, the text column included.
        const int shown = window->HexView()->viewport()->width();
        // The count asked for follows the window's width, but the view may hold fewer, so the
        // smaller of the two is what it shows.
        EXPECT_EQ(hex.BytesPerRow(), std::min(perRow, HexLayout::FittingBytesPerRow(shown, hex.CharWidth(), true,
                                                                                    true, true, true)))
            << width;
        EXPECT_LE(hex.TextX() + hex.BytesPerRow() * hex.CharWidth(), shown) << width;
        // The hex view is 143 high with 7 below it, which makes 150. With a client height of 400
        // the list covers 7 to 243, then comes a gap of 7, then the hex view from 250 to 393.
        EXPECT_EQ(window->HexView()->geometry(), QRect(7, client->height() - 150, client->width() - 14, 143));
        EXPECT_EQ(window->ListView()->geometry().height(), client->height() - 164);
    }
}

// A list taller than its view, so that scrolling means something.
class CMainDlgScrollTest : public CMainDlgTest {
protected:
    // Appends count rows that ask the list to follow, as the engine's rows do with Auto scroll on.
    void Arrive(CMainDlg& window, int count, bool withBytes = false)
    {
        // All rows are appended before the single Refresh, so they reach the list as one batch.
        // The follow argument is true here, where AddRow passes false.
        for (int i = 0; i < count; ++i) {
            const std::uint64_t number = window.Rows().AppendRow(
                RowTexts{"14:03:59/21.12.2004", "UDP/17", "10.0.0.1", "10.0.0.2", "summary"}, true, {});
            if (withBytes) {
                const std::string bytes("\x45\x00\x00\x14", 4);
                const Datagram datagram(bytes);
                ASSERT_TRUE(folder.StoreDatagram(
                    PacketStore::FileName(std::to_string(number), "14:03:59/21.12.2004"), datagram));
            }
        }
        window.Refresh();
        // Lets the view settle its scroll range and position, which the callers read right after
        // this.
        QCoreApplication::processEvents();
    }
    static QScrollBar* Bar(CMainDlg& window) { return window.ListView()->verticalScrollBar(); }
    // Also true when the rows do not fill the view, as value and maximum are then both 0. A test
    // that relies on it should first make sure that there is something to scroll.
    static bool AtBottom(CMainDlg& window) { return Bar(window)->value() == Bar(window)->maximum(); }
    // The whole height of the row's first cell must be visible; a row cut by the edge does not
    // count.
    static bool RowInView(CMainDlg& window, int row)
    {
        const PacketListView* list = window.ListView();
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        return list->viewport()->rect().contains(cell);
    }
    // Gives a window of fixed size with the fake capture running. The rows still come from Arrive.
    std::unique_ptr<CMainDlg> ShownWindow()
    {
        auto window = MakeWindow();
        window->resize(700, 500);
        window->show();
        window->Command(Id::kStart);
        return window;
    }
};

TEST_F(CMainDlgScrollTest, ScrollingUpPausesUntilTheUserScrollsBackToTheBottom)
{
    auto window = ShownWindow();
    Arrive(*window, 200);
    ASSERT_TRUE(AtBottom(*window)) << "Auto scroll follows the newest row";
    ASSERT_GT(Bar(*window)->maximum(), 0);

    // Acts on the bar as a user does: triggerAction emits actionTriggered, which a plain setValue
    // does not.
    Bar(*window)->triggerAction(QAbstractSlider::SliderPageStepSub);
    const int kept = Bar(*window)->value();
    Arrive(*window, 50);
    EXPECT_EQ(Bar(*window)->value(), kept) << "new rows leave a list the user scrolled up";
    EXPECT_TRUE(window->StatusText().contains("Auto scroll paused")) << window->StatusText().toStdString();
    EXPECT_TRUE(log->lastAutoScroll) << "the engine keeps the menu's choice; the pause is the window's";
    EXPECT_TRUE(Checked(*window, Id::kAutoScroll));

    // Reaching the bottom ends the pause by itself, with no menu command and no new row needed.
    Bar(*window)->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_FALSE(window->StatusText().contains("Auto scroll paused"));
    Arrive(*window, 50);
    EXPECT_TRUE(AtBottom(*window)) << "back at the bottom, the list follows again";
}

TEST_F(CMainDlgScrollTest, SelectingARowPausesAndEndResumes)
{
    auto window = ShownWindow();
    Arrive(*window, 200);
    window->ListView()->selectRow(150);
    // Selecting a row from code sends no click, so the handler is called here. The position is
    // read afterwards, as selecting may itself scroll the list.
    window->RowClicked();
    const int kept = Bar(*window)->value();
    Arrive(*window, 50);
    EXPECT_EQ(Bar(*window)->value(), kept);
    EXPECT_TRUE(RowInView(*window, 150));

    QTest::keyClick(window->ListView(), Qt::Key_End);
    EXPECT_TRUE(AtBottom(*window));
    EXPECT_FALSE(window->Follow().Paused());
    Arrive(*window, 50);
    EXPECT_TRUE(AtBottom(*window));
    EXPECT_EQ(window->ListView()->SelectedRow(), 150) << "End leaves the selection as it was";
}

TEST_F(CMainDlgScrollTest, TheOpenedRowStaysInViewWhileRowsArrive)
{
    auto window = ShownWindow();
    // The rows need stored bytes, as Open leaves the hex view hidden for a row without a file.
    Arrive(*window, 200, true);
    // The row the user double-clicks is the last one the list shows before the hex view opens.
    const PacketListView* list = window->ListView();
    // Two pixels above the lower edge lies the last row shown. rowAt gives -1 where there is no
    // row, which the check below catches.
    const int row = list->rowAt(list->viewport()->height() - 2);
    ASSERT_GT(row, 0);
    window->ListView()->selectRow(row);
    window->Command(Id::kOpen);
    ASSERT_FALSE(window->HexView()->isHidden());
    // Opening takes 150 pixels from the bottom of the list, 143 for the hex view and 7 for the
    // gap, just where this row was. It stays visible only if the list scrolls.
    EXPECT_TRUE(RowInView(*window, row)) << "the list lost the hex view's height and still shows row " << row;
    Arrive(*window, 50, true);
    EXPECT_TRUE(RowInView(*window, row)) << "new rows do not scroll the opened row away";

    // Moving the pointer into the hex view and working there changes nothing in the list.
    const int kept = Bar(*window)->value();
    QTest::mouseMove(window->HexView()->viewport(), QPoint(20, 20));
    QTest::mouseClick(window->HexView()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    Arrive(*window, 50, true);
    EXPECT_EQ(Bar(*window)->value(), kept);
}

TEST_F(CMainDlgScrollTest, AutoScrollOffNeverFollowsAndShowsNoPause)
{
    auto window = ShownWindow();
    // SetUp stored Auto scroll as on, so this command turns it off.
    window->Command(Id::kAutoScroll);
    EXPECT_FALSE(log->lastAutoScroll);
    Bar(*window)->triggerAction(QAbstractSlider::SliderToMinimum);
    // These rows ask the list to follow, so the position stays at 0 only if the window also heeds
    // the switch.
    Arrive(*window, 200);
    EXPECT_EQ(Bar(*window)->value(), 0);
    window->ListView()->selectRow(3);
    EXPECT_FALSE(window->StatusText().contains("Auto scroll paused")) << "the user's choice, not a pause";
    window->Command(Id::kAutoScroll);
    EXPECT_TRUE(AtBottom(*window)) << "turning Auto scroll on goes to the newest row";
    EXPECT_FALSE(window->Follow().Paused());
}

TEST_F(CMainDlgTest, AReplayShowsItsProgressUntilItEnds)
{
    // 12 of 48 million bytes gives the bar's 25 percent. The text counts a million bytes as one
    // MB.
    log->fileBytes = 48'000'000;
    log->bytesRead = 12'000'000;
    auto window = MakeWindow("capture.pcap");  // a replay starts at once
    window->show();
    auto* bar = window->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    window->Refresh();
    // The text is compared only up to "0:0", so the digits that follow may differ from run to run.
    EXPECT_TRUE(window->StatusText().contains(" | 12.0 MB of 48.0 MB, 0:0")) << window->StatusText().toStdString();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 25);

    log->fileBytes = 0;  // a pipe
    window->Refresh();
    EXPECT_TRUE(window->StatusText().contains(" | 12.0 MB read, 0:0")) << window->StatusText().toStdString();
    EXPECT_FALSE(bar->isVisible()) << "a pipe has no size to measure against";

    // The end of the capture is reported through the rows, and the window takes it up at the next
    // Refresh.
    window->Rows().CaptureEnded(CaptureEnd{});
    window->Refresh();
    EXPECT_FALSE(window->StatusText().contains(" read, ")) << window->StatusText().toStdString();
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(CMainDlgTest, ALiveCaptureShowsNoProgressAndTheRowCountFollowsTheList)
{
    // A count above zero, so the progress stays hidden because the capture is live and not because
    // nothing was read.
    log->bytesRead = 5000;
    auto window = MakeWindow();
    window->show();
    window->Command(Id::kStart);
    EXPECT_FALSE(window->findChild<QProgressBar*>()->isVisible());
    EXPECT_FALSE(window->StatusText().contains(" read, "));

    // The list's own batch publishes the rows; the status bar's count changes with it.
    for (int i = 0; i < 3; ++i)
        window->Rows().AppendRow(RowTexts{"14:03:59/21.12.2004", "UDP/17", "10.0.0.1", "10.0.0.2", "x"}, true, {});
    // Publishes through the model alone, without the window's Refresh, so the count must follow
    // the model's own update.
    window->Model()->PollNow();
    EXPECT_TRUE(window->StatusText().contains(" | 3 rows | ")) << window->StatusText().toStdString();
}

TEST_F(CMainDlgTest, StandardKeysRunTheirCommands)
{
    auto window = MakeWindow();
    window->show();
    window->activateWindow();
    // Shortcuts reach their commands only in an active window, so the key presses must wait for
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Looks the shortcut up at every call, because Ctrl+E moves between Start and Stop as the
    // capture runs.
    const auto key = [&](int id) { return ResourceBuilder::FindCommand(window->MenuBar(), id)->shortcut(); };
    EXPECT_EQ(key(Id::kSaveAs), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(key(Id::kStart), QKeySequence(Qt::CTRL | Qt::Key_E));
    // At opening Start and Stop are both enabled, and Qt runs neither of two enabled actions that
    // share a key. Only one of them may hold Ctrl+E at a time.
    EXPECT_TRUE(key(Id::kStop).isEmpty());

    QTest::keyClick(window->ListView(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(log->running, 1) << "Ctrl+E starts";
    EXPECT_EQ(key(Id::kStop), QKeySequence(Qt::CTRL | Qt::Key_E));
    QTest::keyClick(window->ListView(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(log->running, 0) << "and stops";

    QTest::keyClick(window->ListView(), Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), "https") << "F1 opens the project's pages";
    QTest::keyClick(window->ListView(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(exitStatus, 1) << "Ctrl+Q is Exit";
}

TEST_F(CMainDlgTest, TheLastColumnStretchesAndACutTextShowsWhole)
{
    auto window = MakeWindow();
    window->resize(900, 400);
    window->show();
    const std::string longText(300, 'w');
    window->Rows().AppendRow(RowTexts{"14:03:59/21.12.2004", "UDP/17", "10.0.0.1", "10.0.0.2", longText}, false, {});
    window->Rows().AppendRow(RowTexts{"14:03:59/21.12.2004", "UDP/17", "10.0.0.1", "10.0.0.2", "short"}, false, {});
    window->Refresh();
    QCoreApplication::processEvents();
    PacketListView* list = window->ListView();
    int columns = 0;
    for (int column = 0; column < PacketListModel::kColumnCount; ++column)
        columns += list->columnWidth(column);
    // With the last column taking up the remaining space, the widths add up to the viewport
    // exactly, leaving no gap and needing no sideways scrolling.
    EXPECT_EQ(columns, list->viewport()->width()) << "the columns reach the list's right edge";

    const auto cellCentre = [&](int row, int column) {
        return list->visualRect(list->model()->index(row, column)).center();
    };
    // CutTextAt takes a point in viewport coordinates, which is what visualRect works in. It
    // returns the full text if the cell cuts it and an empty one otherwise.
    EXPECT_EQ(list->CutTextAt(cellCentre(0, 5)).toStdString(), longText);
    EXPECT_TRUE(list->CutTextAt(cellCentre(1, 5)).isEmpty()) << "a text shown whole needs no tooltip";
    list->setColumnWidth(3, 20);
    EXPECT_EQ(list->CutTextAt(cellCentre(1, 3)), "10.0.0.1") << "any column that cuts its text";

    // The tooltip event shows it.
    QHelpEvent help(QEvent::ToolTip, cellCentre(0, 5), list->viewport()->mapToGlobal(cellCentre(0, 5)));
    QCoreApplication::sendEvent(list->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text().toStdString(), longText);
    // The tooltip belongs to the whole application, so it is hidden here rather than left for the
    // next test.
    QToolTip::hideText();
}

// Covers the first Open, when the hex view has not been laid out before: its row must already
// follow the window's outer width rather than a width left from construction.
TEST_F(CMainDlgTest, TheFirstOpenShowsAsManyBytesARowAsTheWindowAsks)
{
    auto window = MakeWindow();
    window->resize(800, 400);
    window->show();
    QCoreApplication::processEvents();
    const std::string bytes(100, 'x');
    AddRow(*window, "TCP/6", "10.0.0.1", "10.0.0.2", &bytes);
    window->Command(Id::kOpen);
    const HexLayout& hex = window->HexView()->Layout();
    EXPECT_EQ(hex.RequestedBytesPerRow(), HexBytesPerRow(window->frameGeometry().width()));
    EXPECT_EQ(hex.BytesPerRow(), hex.RequestedBytesPerRow()) << "an 800-pixel window has room for the whole row";
}

TEST_F(CMainDlgTest, TheWindowCannotShrinkBelowAUsableList)
{
    auto window = MakeWindow();
    const std::string bytes(40, 'x');
    AddRow(*window, "TCP/6", "10.0.0.1", "10.0.0.2", &bytes);
    window->show();
    window->Command(Id::kOpen);
    // Far below the minimum: Qt raises the size to the smallest the window allows, and the checks
    // measure what that leaves for the list and the hex view.
    window->resize(50, 50);
    QCoreApplication::processEvents();
    const PacketListView* list = window->ListView();
    EXPECT_GE(list->width(), kMinimumListWidth);
    EXPECT_GE(list->viewport()->height(), 3 * list->rowHeight(0))
        << "three rows beside the open hex view, below the heading and above the scroll bar";
    EXPECT_GE(window->HexView()->Layout().BytesPerRow(), 8);
}

TEST_F(CMainDlgTest, EnterAndEscapeInTheListEndTheRun)
{
    for (const auto& [key, result] : {std::pair{Qt::Key_Escape, int(QDialog::Rejected)},
                                      std::pair{Qt::Key_Return, int(QDialog::Accepted)}}) {
        auto window = MakeWindow();
        // -1 is neither Rejected (0) nor Accepted (1). A new dialog's result is already 0, so
        // without this the Escape case would pass even if the key did nothing.
        window->setResult(-1);
        QTest::keyClick(window->ListView(), key);
        EXPECT_EQ(window->result(), result);
        EXPECT_EQ(exitStatus, -1) << "only Exit ends the process";
    }
}

TEST_F(CMainDlgTest, ExitStopsTheEngineAndEndsTheProcessWithStatusOne)
{
    for (const int command : {Id::kExit, Id::kTrayExit}) {
        exitStatus = -1;
        auto window = MakeWindow();
        // A refused start leaves the retry timer active. Exit has to end that as well, and since
        // starts succeed again afterwards, a retry that was still alive could start an engine.
        log->failStarts = true;
        window->Command(Id::kStart);
        log->failStarts = false;
        window->Command(command);
        EXPECT_FALSE(window->RetryTimerActive());
        EXPECT_EQ(log->running, 0);
        EXPECT_EQ(window->result(), QDialog::Accepted);
        EXPECT_EQ(exitStatus, 1);
    }
}

TEST_F(CMainDlgTest, ShowAndDeleteActOnTheFileTheLogWrites)
{
    auto window = MakeWindow();
    // The second name holds one backslash, which is an ordinary character in a POSIX file name: it
    // names a single file, not a file in a folder "odd".
    for (std::string setting : {"Resource/FileLog.txt", "odd\\name.txt"}) {
        // Changed while the window is open, so both commands must read the name when they run and
        // not keep the one from opening.
        store.SetString(SettingKey::kLogFileName, setting);
        std::filesystem::create_directories(dir / "Resource");
        // The packet log opens the setting's bytes relative to the working directory.
        WriteFileBytes(dir / setting, "log\r\n");
        opened.clear();
        window->Command(Id::kLogShow);
        ASSERT_EQ(opened.size(), 1u);
        // A relative setting is resolved against the working directory, here the temporary folder,
        // so that Show opens the very file that was written.
        EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString((dir / setting).string()))) << setting;
        window->Command(Id::kLogDelete);
        EXPECT_FALSE(std::filesystem::exists(dir / setting)) << setting;
    }
}

}  // namespace
