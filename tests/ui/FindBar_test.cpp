// Test of find in the list, driven through the main window's keys: Ctrl+F, typing, Enter, F3, Shift+F3, Esc.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "capture/PacketStore.h"
#include "settings/CSettingsStore.h"
#include "tests/support/TempDir.h"
#include "tests/ui/FakeCaptureControl.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/FindBar.h"
#include "ui/main/PacketListModel.h"
#include "ui/main/PacketListView.h"

namespace {

// Runs the whole main window on a temporary folder, with a fake engine in place of a real capture,
// and steers the find bar by key presses. Rows are appended straight to the window's row store, so
// the test knows at which positions matches lie. Counting and searching finish later than the key
// press that asks for them, so their results are waited for and not read at once.
class FindBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are written before the window is built.
        store.SetBool("AutoStart", false);
        store.SetBool("AutoScroll", true);
        MainWindowContext context;
        context.packetStore = &folder;
        // The row sink is ignored: no rows come from the engine, only from AddRows().
        context.makeEngine = [this](RowSink&) { return std::make_unique<FakeCaptureControl>(log); };
        // Does nothing, so the test process goes on whatever the window asks for on closing.
        context.exitProcess = [](int) {};
        window = std::make_unique<CMainDlg>(std::move(context));
        window->resize(800, 500);
    }

    // Rows whose "Other" says "Needle" at the given positions, "plain" elsewhere.
    void AddRows(int count, const std::vector<int>& needles, bool autoScroll = false)
    {
        // Positions count from the start of the whole list, not of this batch: with 3000 rows
        // present, 2000 more take 3000 to 4999, and a needle at 3500 falls among them.
        const int first = static_cast<int>(window->Rows().Size());
        for (int i = first; i < first + count; ++i) {
            const bool needle = std::find(needles.begin(), needles.end(), i) != needles.end();
            window->Rows().AppendRow(RowTexts{"12:00:00/01.01.2026", "UDP/17", "10.0.0.1", "10.0.0.2",
                                              needle ? "a Needle here" : "plain"},
                                     autoScroll, {});
        }
        window->Refresh();
    }

    // Keeps the event loop running while it waits, for ten seconds at most.
    bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }
    int Selected() const { return window->ListView()->SelectedRow(); }
    FindBar& Bar() const { return *window->Finder(); }

    // The order of these members matters: the paths below are built from this folder, and the
    // window, declared last, is destroyed before everything it was set up with.
    TempDir dir;
    ScopedEnv settingsFile{"HALVERN_SETTINGS", (dir / "settings.ini").string()};
    ScopedWorkingDirectory workingDirectory{dir.Path()};
    CSettingsStore store{(dir / "settings.ini").string()};
    PacketStore folder{dir.Path().string()};
    std::shared_ptr<FakeCaptureLog> log = std::make_shared<FakeCaptureLog>();
    std::unique_ptr<CMainDlg> window;
};

TEST_F(FindBarTest, KeysOpenSearchWrapAndCloseTheBarWhileTheListHoldsStill)
{
    AddRows(3000, {10, 1500, 2990});
    window->show();
    // Keyboard focus, checked below, needs an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_FALSE(Bar().IsOpen());

    QTest::keyClick(window->ListView(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Bar().IsOpen());
    EXPECT_TRUE(Bar().TextEdit()->hasFocus());
    EXPECT_EQ(Bar().ColumnBox()->count(), 7);
    EXPECT_EQ(Bar().ColumnBox()->itemText(0), "All columns");
    EXPECT_EQ(Bar().ColumnBox()->itemText(6), "Other");

    // Typed in capitals on purpose: the rows say "Needle", so the search has to ignore case.
    QTest::keyClicks(Bar().TextEdit(), "NEEDLE");
    ASSERT_TRUE(WaitFor([&] { return Bar().CountText() == "3 matching rows"; })) << Bar().CountText().toStdString();

    QTest::keyClick(Bar().TextEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Selected() == 10; }));
    EXPECT_TRUE(window->isVisible()) << "Enter in the bar searches; it does not close the window";
    EXPECT_EQ(Bar().NoteText(), "");

    QTest::keyClick(Bar().TextEdit(), Qt::Key_F3);
    ASSERT_TRUE(WaitFor([&] { return Selected() == 1500; }));
    QTest::keyClick(Bar().TextEdit(), Qt::Key_F3);
    ASSERT_TRUE(WaitFor([&] { return Selected() == 2990; }));
    // Row 2990 is the last match, so the search wraps to row 10 and says so; Shift+F3 from there
    // wraps the other way.
    QTest::keyClick(Bar().TextEdit(), Qt::Key_F3);
    ASSERT_TRUE(WaitFor([&] { return Selected() == 10; }));
    EXPECT_EQ(Bar().NoteText(), "Passed the end, continued from the top");
    QTest::keyClick(Bar().TextEdit(), Qt::Key_F3, Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return Selected() == 2990; }));
    EXPECT_EQ(Bar().NoteText(), "Passed the top, continued from the end");

    // Rows asking to be followed arrive: with the bar open the list stays on the match.
    QTest::keyClick(Bar().TextEdit(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return Selected() == 1500; }));
    // A step that does not wrap clears the earlier note.
    EXPECT_EQ(Bar().NoteText(), "");
    QScrollBar* scroll = window->ListView()->verticalScrollBar();
    const int shown = scroll->value();
    AddRows(2000, {3500}, true);
    EXPECT_EQ(scroll->value(), shown);
    // The count takes in the new match without another search being asked for.
    ASSERT_TRUE(WaitFor([&] { return Bar().CountText() == "4 matching rows"; })) << Bar().CountText().toStdString();

    // One column: the text is in "Other" only.
    Bar().ColumnBox()->setCurrentIndex(4);
    ASSERT_TRUE(WaitFor([&] { return Bar().CountText() == "No matching rows"; }));
    QTest::keyClick(Bar().TextEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Bar().NoteText() == "Not found"; }));
    // A search without a result leaves the selection where it was.
    EXPECT_EQ(Selected(), 1500);

    // Esc in the bar closes the bar only; the list has the focus, and the match stays in view as a
    // selected row does (auto scroll is paused) until End resumes following new rows.
    QTest::keyClick(Bar().TextEdit(), Qt::Key_Escape);
    EXPECT_FALSE(Bar().IsOpen());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->ListView()->hasFocus());
    // These rows ask to be followed as well, yet the view must stay until End is pressed.
    AddRows(10, {}, true);
    EXPECT_EQ(scroll->value(), shown);
    QTest::keyClick(window->ListView(), Qt::Key_End);
    AddRows(10, {}, true);
    EXPECT_EQ(scroll->value(), scroll->maximum());

    // Esc in the list still closes the window.
    QTest::keyClick(window->ListView(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
