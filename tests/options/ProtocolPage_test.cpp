// Tests of the Protocol page: the 256 rows, the cell editor and DLL button, Return and Escape, and what Apply writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "ui/options/COptionDlg.h"
#include "protocols/CProtocolCatalog.h"
#include "ui/options/CProtocolOptDlg.h"
#include "settings/CSettingsStore.h"
#include "resources/OptionResourceIds.h"
#include "tests/support/TempDir.h"
#include "settings/SettingKeys.h"

namespace {

// Drives the page inside a real dialog with mouse and key events, over a catalogue and settings
// file in a temporary directory. Tests read the cells back through CellText; typed text reaches
// the file only with ApplyAll, after which Catalogue shows the bytes written. The members
// initialise in the order declared, so dir comes first: the paths of the others are built from it.
class ProtocolPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only number 6 has a section, so the other rows start without texts. Extra is a key the
        // page has no column for; it shows whether Apply disturbs what it does not know.
        WriteFileBytes(dir / "ProtocolFile.txt", "[6]\r\nName=TCP\r\nDescription=Transmission Control\r\nDLL=TCP.so\r\n"
                                                "RFC=rfc793.txt\r\nURL=\r\nExtra=kept\r\n");
        // Starts as true, so that one click on the check box followed by Apply has to store false.
        store.SetBool(SettingKey::kUseWindowsProtocol, true);
        dialog.AddPage(&page, "Protocol");
        dialog.Create();
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // Keyboard focus needs an active window. A failed assertion here ends the set-up, and the
        // test body is then not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    // Clicks the cell, scrolled into view first.
    void Click(int row, int column)
    {
        // visualItemRect answers in viewport coordinates, so the click goes to the viewport and
        // not to the table. Scrolling comes first because the rectangle of a row out of view lies
        // outside the area that can be clicked.
        QTableWidget* list = page.List();
        list->scrollToItem(list->item(row, column));
        const QRect cell = list->visualItemRect(list->item(row, column));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Whole bytes, so key order and line ends are compared as well as the values.
    std::string Catalogue() const { return ReadFileBytes(dir / "ProtocolFile.txt"); }

    TempDir dir;
    ScopedEnv settingsFile{"HALVERN_SETTINGS", (dir / "settings.ini").string()};
    CSettingsStore store{(dir / "settings.ini").string()};
    // No value stands for a cancelled file dialog.
    std::optional<QString> chosenDll;
    int dllDialogs = 0;
    // Takes the place of the file dialog, so no modal window stops the test. It reads chosenDll
    // when called, not when built, so a test can change the choice between two clicks.
    CProtocolOptDlg page{nullptr, (dir / "ProtocolFile.txt").string(), [this](QWidget*, const FileRequest& request) {
                             ++dllDialogs;
                             EXPECT_EQ(request.title, "Select dll file");
                             EXPECT_FALSE(request.save);
                             return chosenDll;
                         }};
    COptionDlg dialog;
};

// The row index is the protocol number: section [6] appears in row 6, while row 7 has no section
// and shows empty texts.
TEST_F(ProtocolPageTest, ShowsEveryNumberWithItsCatalogueTexts)
{
    ASSERT_EQ(page.List()->rowCount(), 256);
    EXPECT_EQ(page.CellText(0, 0), "0");
    EXPECT_EQ(page.CellText(255, 0), "255");
    EXPECT_EQ(page.CellText(6, 1), "TCP");
    EXPECT_EQ(page.CellText(6, 3), "TCP.so");
    EXPECT_EQ(page.CellText(6, 4), "rfc793.txt");
    EXPECT_EQ(page.CellText(7, 1), "");
    EXPECT_TRUE(page.Controls().Get<QCheckBox>(OptionId::kProtocolWindowsList)->isChecked());
    EXPECT_EQ(page.List()->horizontalHeaderItem(2)->text(), "Description");
}

TEST_F(ProtocolPageTest, TheEditBoxCoversTheCellAndReturnOrEscapeKeepTheText)
{
    // Both passes edit the same cell, and the second starts from the "Tcp" the first one left.
    // Each types a different text, so neither key can pass on the other's result. Escape keeps the
    // text just as Return does.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        Click(6, 1);
        QLineEdit* editor = page.CellEditor();
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->text(), page.CellText(6, 1).c_str());
        const QRect cell = page.List()->visualItemRect(page.List()->item(6, 1));
        // The cell's rectangle is relative to the viewport and the editor's to the page, hence the
        // mapping. The editor is one pixel larger each way: a cell of 100 by 30 gets an editor of
        // 101 by 31.
        EXPECT_EQ(editor->geometry().topLeft(), page.List()->viewport()->mapTo(&page, cell.topLeft()));
        EXPECT_EQ(editor->geometry().size(), cell.size() + QSize(1, 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor; }));
        // With the old text selected, typing replaces it instead of adding to it.
        editor->selectAll();
        const QString typed = key == Qt::Key_Return ? "Tcp" : "TCP/IP";
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, key);
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(page.CellText(6, 1), typed.toStdString());
        EXPECT_TRUE(dialog.isVisible()) << "neither key reaches the dialog";
    }

    // Clicking another cell takes the typed text into the first one; a Number cell opens nothing.
    Click(7, 2);
    page.CellEditor()->setText("typed");
    Click(8, 5);
    EXPECT_EQ(page.CellText(7, 2), "typed");
    EXPECT_TRUE(page.CellEditor()->isVisible());
    Click(9, 0);
    EXPECT_FALSE(page.CellEditor()->isVisible());
    // -1 is the row while no cell is being edited.
    EXPECT_EQ(page.EditRow(), -1);
}

// A click on column 3 brings up the button instead of the edit box. The first round leaves
// chosenDll unset, as if cancelled; the second sets it and expects the full path in the cell, not
// just the file name.
TEST_F(ProtocolPageTest, TheDllCellTakesAChosenFileOnlyThroughItsButton)
{
    Click(1, 3);
    QPushButton* select = page.SelectButton();
    ASSERT_TRUE(select->isVisible());
    EXPECT_EQ(select->text(), "&Select a DLL");
    EXPECT_FALSE(page.CellEditor()->isVisible()) << "the DLL cell cannot be typed into";
    select->click();
    EXPECT_EQ(dllDialogs, 1);
    EXPECT_EQ(page.CellText(1, 3), "") << "a cancelled dialog leaves the cell";
    // The button goes away after a cancelled choice too, so the second round has to click the cell
    // again.
    EXPECT_FALSE(select->isVisible());

    Click(1, 3);
    chosenDll = QStringLiteral(HALVERN_BIN_DIR "/ICMP.so");
    page.SelectButton()->click();
    EXPECT_EQ(page.CellText(1, 3), HALVERN_BIN_DIR "/ICMP.so");
}

// Row 17 gets one text and is written with all five keys, the empty ones included. Row 6 loses all
// its texts, and its section then stays in the file unchanged: clearing a row does not delete its
// entry.
TEST_F(ProtocolPageTest, ApplyWritesAllFiveKeysOfRowsWithTextAndLeavesClearedRowsAsTheyWere)
{
    Click(17, 2);
    // This edit is left open; the loop's first click, on row 6, takes the text into the cell.
    page.CellEditor()->setText("User Datagram");
    for (int column = 1; column <= 5; ++column) {
        Click(6, column);
        if (column == 3)
            continue;  // the DLL cell is emptied below
        page.CellEditor()->clear();
    }
    // No further click follows the one on column 5, so its edit is still open and has to be ended
    // here.
    page.FinishEditing();
    page.List()->item(6, 3)->setText("");
    page.Controls().Get<QCheckBox>(OptionId::kProtocolWindowsList)->click();
    dialog.ApplyAll();

    EXPECT_EQ(Catalogue(), "[6]\r\nName=TCP\r\nDescription=Transmission Control\r\nDLL=TCP.so\r\nRFC=rfc793.txt\r\nURL=\r\n"
                           "Extra=kept\r\n[17]\r\nName=\r\nDescription=User Datagram\r\nDLL=\r\nRFC=\r\nURL=\r\n");
    EXPECT_FALSE(store.GetBool(SettingKey::kUseWindowsProtocol));
    // A new catalogue object reads the file again, so the written section is also checked by the
    // code that parses it.
    const ProtocolEntry udp = CProtocolCatalog((dir / "ProtocolFile.txt").string()).GetEntry("17");
    EXPECT_EQ(udp.Description, "User Datagram");
}

}  // namespace
