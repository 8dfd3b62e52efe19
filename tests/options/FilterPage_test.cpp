// Tests of the Filter page: editor states, the rule files it reads and writes byte for byte, and its keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "ui/options/CFilterDlg.h"
#include "ui/options/COptionDlg.h"
#include "ui/options/FilterEditor.h"
#include "ui/options/LabelEditDelegate.h"
#include "resources/OptionResourceIds.h"
#include "ui/options/RuleFiles.h"
#include "tests/support/TempDir.h"

namespace {

using Entries = std::vector<std::string>;

// Checks the filter rule lists at three levels: the editor's state without widgets, the rule files
// as exact bytes, and the page inside its dialog. The page tests work in a temporary folder where
// some rule files exist and others are missing, then use buttons, clicks and keys and compare the
// files after Apply or OK. Expected files are put together from one shared header, made of two
// fixed lines, the list's own comment line and a blank line, each ended by CR LF.
std::string Header(const char* comment)
{
    return std::string("// Filter Rules\r\n// Halvern - IPv4 packet monitor\r\n") + comment + "\r\n\r\n";
}

TEST(FilterEditor, DropButtonsOpenCloseAndSwitchTheEditor)
{
    FilterEditor editor;
    editor.Load(RuleList::Protocol, {"6", "17"});
    editor.Load(RuleList::SourcePort, {"80"});
    // The order is that of text, not of numbers: '1' is less than '6', so "17" comes first.
    EXPECT_EQ(editor.Entries(RuleList::Protocol), (Entries{"17", "6"})) << "sorted by text";
    // With the editor closed only Remove all is enabled; opening it below turns all three states
    // round.
    EXPECT_TRUE(editor.RemoveAllEnabled());
    EXPECT_FALSE(editor.AddEnabled());
    EXPECT_FALSE(editor.DeleteEnabled());

    editor.Drop(RuleList::Protocol);
    ASSERT_TRUE(editor.EditorOpen());
    EXPECT_EQ(editor.Edited(), RuleList::Protocol);
    EXPECT_EQ(editor.EditorEntries(), (Entries{"17", "6"}));
    EXPECT_TRUE(editor.AddEnabled());
    EXPECT_TRUE(editor.DeleteEnabled());
    EXPECT_FALSE(editor.RemoveAllEnabled());

    // Another list's button commits the first list, then shows the second's entries.
    editor.SetEditorEntry(1, "1");
    // Entry 1 was "6" and now reads "1", so the commit has to sort again: "1" is a prefix of "17"
    // and goes before it.
    editor.Drop(RuleList::SourcePort);
    EXPECT_EQ(editor.Entries(RuleList::Protocol), (Entries{"1", "17"}));
    EXPECT_EQ(editor.Edited(), RuleList::SourcePort);
    EXPECT_EQ(editor.EditorEntries(), (Entries{"80"}));

    // The same list's button closes the editor with the edits.
    editor.Delete(0);
    editor.Drop(RuleList::SourcePort);
    EXPECT_FALSE(editor.EditorOpen());
    // "80" was the only entry, so committing its deletion leaves an empty list.
    EXPECT_EQ(editor.Entries(RuleList::SourcePort), Entries{});
    EXPECT_TRUE(editor.RemoveAllEnabled());
}

TEST(FilterEditor, PlaceholdersStayEmptiedEntriesGoAndDeleteWithoutSelectionDoesNothing)
{
    FilterEditor editor;
    editor.Load(RuleList::Text, {"GET", "POST"});
    editor.OpenEditor(RuleList::Text);
    editor.Add();
    editor.Add();
    // Two adds give two equal placeholders ahead of the values; duplicates are not merged.
    EXPECT_EQ(editor.EditorEntries(), (Entries{"(Empty)", "(Empty)", "GET", "POST"}));
    // Minus one stands for no selected row and 9 lies past the four entries; neither may change
    // the list.
    editor.Delete(-1);
    editor.Delete(9);
    EXPECT_EQ(editor.EditorEntries().size(), 4u);
    editor.SetEditorEntry(3, "");  // POST edited to nothing
    // Closing drops the entry that was emptied, while a placeholder stays because "(Empty)" is
    // itself a text.
    editor.CloseEditor();
    EXPECT_EQ(editor.Entries(RuleList::Text), (Entries{"(Empty)", "(Empty)", "GET"}));

    editor.RemoveAll();
    for (const RuleListSpec& spec : RuleListSpecs())
        EXPECT_TRUE(editor.Entries(spec.list).empty());
}

TEST(RuleFiles, WritesTheHeaderTheValuesAndAFinalEmptyLine)
{
    // The placeholder and the empty string are left out and the given order is kept, so 17 and 6
    // remain, followed by the blank line that ends the file.
    EXPECT_EQ(RuleFileBytes(SpecOf(RuleList::Protocol), {"(Empty)", "17", "", "6"}),
              Header("// Check 'Protocol'") + "17\r\n6\r\n\r\n");
    // An empty list still gets its header and the closing blank line.
    EXPECT_EQ(RuleFileBytes(SpecOf(RuleList::Text), {}), Header("// Look for 'Text' into the buffer") + "\r\n");
    // Spaces around a value belong to it and are written unchanged.
    EXPECT_EQ(RuleFileBytes(SpecOf(RuleList::SourceIp), {" 10.0.0.1 "}),
              Header("// Check 'Source IP'") + " 10.0.0.1 \r\n\r\n");
    EXPECT_EQ(RuleFileBytes(SpecOf(RuleList::SourcePort), {}), Header("// Check 'Source Port'") + "\r\n");
    EXPECT_EQ(RuleFileBytes(SpecOf(RuleList::DestinationIp), {}), Header("// Check 'Destination IP'") + "\r\n");
    EXPECT_EQ(RuleFileBytes(SpecOf(RuleList::DestinationPort), {}), Header("// Check 'Destination Port'") + "\r\n");
}

TEST(RuleFiles, ReadingSkipsCommentsPlaceholdersAndEmptyLinesAndCreatesAMissingFile)
{
    TempDir dir;
    // The lines mix LF, CR LF and a doubled CR, and the last has no line end. "(Empty)" is dropped
    // only in this exact spelling, so "(empty)" stays; " 6 " keeps its spaces, "last" loses both
    // CRs and "no end" still counts. The result keeps the file's order, as sorting is left to the
    // editor.
    WriteFileBytes(dir / "a.txt", "// Filter Rules\r\n//x\n\r\n(Empty)\r\n(empty)\r\n 6 \r\nlast\r\r\n\nno end");
    EXPECT_EQ(LoadRuleFile((dir / "a.txt").string()), (Entries{"(empty)", " 6 ", "last", "no end"}));
    EXPECT_EQ(LoadRuleFile((dir / "missing.txt").string()), Entries{});
    EXPECT_TRUE(std::filesystem::exists(dir / "missing.txt"));
    EXPECT_EQ(std::filesystem::file_size(dir / "missing.txt"), 0u);
    // Here the file cannot even be created, because its folder is missing, and the result is still
    // an empty list.
    EXPECT_EQ(LoadRuleFile((dir / "nofolder" / "x.txt").string()), Entries{});

    EXPECT_TRUE(WriteRuleFile((dir / "a.txt").string(), "new"));
    EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "new");
    // A finished write must leave no a.txt.new beside the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt.new"));
    EXPECT_FALSE(WriteRuleFile((dir / "nofolder" / "x.txt").string(), "new"));
}

class FilterPageTest : public ::testing::Test {
protected:
    // The page and dialog members are already constructed when this runs, so the files must be in
    // place before Open creates the dialog, not before the page object exists.
    void SetUp() override
    {
        std::filesystem::create_directories(dir / "Resource" / "Filter");
        WriteFileBytes(Filter("protocol.txt"), Header("// Check 'Protocol'") + "6\r\n17\r\n\r\n");
        WriteFileBytes(Filter("text.txt"), "// only a comment\r\n");
        // Stored with the header earlier versions wrote: it reads the same.
        WriteFileBytes(Filter("src_ip.txt"), "// Filter Rules\r\n// Dravonel - ./qzrt\r\n// Check 'Source IP'\r\n\r\n"
                                             "(Empty)\r\n 10.0.0.1\r\n\r\n");
        // dest_ip.txt, dest_port.txt and src_port.txt are missing: the page creates them empty.
    }

    std::filesystem::path Filter(const char* name) const { return dir / "Resource" / "Filter" / name; }

    // Waits until the window is active, since the key test depends on keyboard focus. A failed
    // ASSERT_TRUE leaves only this function; the calling test goes on.
    void Open()
    {
        dialog.AddPage(&page, QStringLiteral("Filter"));
        dialog.Create();
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    QStringList Shown(QListWidget* list) const
    {
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            texts << list->item(row)->text();
        return texts;
    }

    // Clicks the real button found through the list's spec, so its connection to the page is
    // tested too.
    void Drop(RuleList list) { page.Controls().Get<QToolButton>(SpecOf(list).dropId)->click(); }

    // Members are built in this order, so the folder exists before its path is used as the working
    // directory, and it is destroyed last.
    TempDir dir;
    ScopedWorkingDirectory workingDirectory{dir.Path()};
    CFilterDlg page;
    COptionDlg dialog;
};

TEST_F(FilterPageTest, LoadsTheFilesCreatesMissingOnesAndRewritesAllSixOnApply)
{
    Open();
    EXPECT_EQ(Shown(page.ListOf(RuleList::Protocol)), (QStringList{"17", "6"}));
    // The stored "(Empty)" line is skipped and the leading space of the address is kept.
    EXPECT_EQ(Shown(page.ListOf(RuleList::SourceIp)), (QStringList{" 10.0.0.1"}));
    EXPECT_TRUE(Shown(page.ListOf(RuleList::Text)).isEmpty());
    for (const char* name : {"dest_ip.txt", "dest_port.txt", "src_port.txt"})
        EXPECT_EQ(ReadFileBytes(Filter(name)), "") << name << " is created empty";
    // isVisibleTo asks whether the widget would show if the page did, so the answer does not
    // depend on the page itself being visible.
    EXPECT_FALSE(page.EditorList()->isVisibleTo(&page));

    // Open the protocol editor, add twice and apply while it is open: the editor closes, the
    // placeholders stay in the list, and every file is rewritten with its header.
    Drop(RuleList::Protocol);
    EXPECT_TRUE(page.EditorList()->isVisibleTo(&page));
    EXPECT_FALSE(page.ListOf(RuleList::Protocol)->isVisibleTo(&page));
    page.OnAdd();
    page.OnAdd();
    dialog.ApplyAll();
    EXPECT_FALSE(page.EditorList()->isVisibleTo(&page));
    EXPECT_EQ(Shown(page.ListOf(RuleList::Protocol)), (QStringList{"(Empty)", "(Empty)", "17", "6"}));
    // The two placeholders still shown in the list are not written to the file.
    EXPECT_EQ(ReadFileBytes(Filter("protocol.txt")), Header("// Check 'Protocol'") + "17\r\n6\r\n\r\n");
    // This list was not edited, yet Apply rewrites its file: the old header is replaced and the
    // placeholder line is gone.
    EXPECT_EQ(ReadFileBytes(Filter("src_ip.txt")), Header("// Check 'Source IP'") + " 10.0.0.1\r\n\r\n");
    EXPECT_EQ(ReadFileBytes(Filter("text.txt")), Header("// Look for 'Text' into the buffer") + "\r\n");
    EXPECT_EQ(ReadFileBytes(Filter("dest_port.txt")), Header("// Check 'Destination Port'") + "\r\n");

    // The Apply above closed the editor, so this clears the lists themselves and each file shrinks
    // to its header and a blank line.
    page.OnRemoveAll();
    dialog.ApplyAll();
    for (const RuleListSpec& spec : RuleListSpecs())
        EXPECT_EQ(ReadFileBytes(Filter(spec.fileName)), Header(spec.comment) + "\r\n") << spec.fileName;
}

TEST_F(FilterPageTest, EnterInTheLabelEditorEndsOnlyTheEditAndEscapeIsIgnored)
{
    Open();
    Drop(RuleList::Text);
    page.OnAdd();
    QListWidget* editor = page.EditorList();
    // The rectangle is used again for the second click; that works because the list keeps a single
    // entry in row 0.
    const QRect first = editor->visualItemRect(editor->item(0));
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, first.center());
    QLineEdit* edit = page.LabelEditor()->OpenEditor();
    ASSERT_NE(edit, nullptr) << "a click starts the in-place edit";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == edit; }));
    // With the text selected, typing replaces the placeholder instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, "GET");
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(page.LabelEditor()->OpenEditor(), edit) << "Escape neither ends the edit nor closes the dialog";
    QTest::keyClick(edit, Qt::Key_Return);
    // The editor ends its edit from the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.LabelEditor()->OpenEditor() == nullptr; }));
    EXPECT_TRUE(dialog.isVisible()) << "Enter must not press OK";
    // Zero is also QDialog's result for a rejected dialog, so the visibility check above is the
    // one that rules out closing.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(page.State().EditorEntries(), (Entries{"GET"}));
    EXPECT_EQ(page.LabelEditor()->OpenEditor(), nullptr);

    // A click beside the entries ends an edit under way, keeping its text.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, first.center());
    edit = page.LabelEditor()->OpenEditor();
    ASSERT_NE(edit, nullptr);
    edit->setText("HTTP");
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(5, editor->viewport()->height() - 3));
    // Checked without waiting, unlike after Return: a click beside the entries has to end the edit
    // at once.
    EXPECT_EQ(page.LabelEditor()->OpenEditor(), nullptr);
    EXPECT_EQ(page.State().EditorEntries(), (Entries{"HTTP"}));

    // OK stores the lists as Apply does, so the committed edit must reach the file.
    dialog.OnOK();
    EXPECT_EQ(ReadFileBytes(Filter("text.txt")), Header("// Look for 'Text' into the buffer") + "HTTP\r\n\r\n");
}

}  // namespace
