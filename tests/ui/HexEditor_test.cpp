// Tests of the hex view's editing: typed characters, editing keys, Delete, Copy, Cut and Paste on the buffer.
#include "ui/hexview/HexEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A layout with the given bytes, 8 per row, room for 10 rows, and the caret placed as asked.
struct Fixture {
    // Must stay above the editor, which is built on it and changes its bytes, caret and selection.
    // The tests read results from here.
    HexLayout layout;
    HexEditor editor{layout};

    // The caret's column is reached by input a user could give, not set directly, and the offset
    // is put back afterwards. HexEditCases checks that the wanted column was really reached.
    Fixture(const Bytes& bytes, int caret, CaretArea area)
    {
        layout.SetMetrics(7, 14);
        // With rows 14 pixels high, 140 pixels show ten of them.
        layout.SetClientSize(1000, 140);
        layout.SetData(bytes.data(), static_cast<int>(bytes.size()));
        layout.SetBytesPerRow(8);
        layout.RecalcLayout();
        layout.SetCaretOffset(caret);
        if (area == AreaText) {
            layout.HandleKey(HexKey::Tab, false, false);
        } else if (area == AreaHexLow) {
            layout.SetCaretOffset(caret);
            // A step to the right goes from the first to the second digit of a byte. Setting the
            // offset again then keeps the byte and leaves the digit.
            layout.MoveCaret(+1, 0);
            layout.SetCaretOffset(caret);
        } else if (area == AreaOffset) {
            // A click in the offset column on the caret's own row: for caret 8 the y is 3 + 14 =
            // 17, inside the second row.
            layout.HitTest(3, 3 + 14 * (caret / 8));
        }
        layout.SetCaretOffset(caret);
        layout.PlaceCaret();
    }

    // The end is not part of the selection, and a start above the end stands for one made
    // backwards: 4 to 1 covers bytes 1, 2 and 3.
    void Select(int start, int end) { layout.SetSelection(start, end); }
    void Type(const std::string& text)
    {
        for (const char ch : text) {
            // The cast keeps characters above 0x7F from arriving as negative numbers.
            editor.TypeCharacter(static_cast<unsigned char>(ch));
        }
    }
};

// Each byte holds its own position, so the bytes left after an edit show which ones were removed.
// Above 255 the values start over.
Bytes Counting(int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<unsigned char>(i));
    }
    return bytes;
}

// One edit with the state before and after it. The selection is set after the caret and does not
// move it, so a case can put the caret at either end or elsewhere.
struct EditCase {
    const char* name;
    Bytes bytes;
    int caret;
    CaretArea area;
    int selStart;  // -1: no selection
    int selEnd;
    std::function<void(Fixture&)> act;
    Bytes expected;
    int expectedCaret;
    CaretArea expectedArea;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class HexEditCases : public testing::TestWithParam<EditCase> {};

TEST_P(HexEditCases, EditsTheBufferAndPlacesTheCaret)
{
    const EditCase& c = GetParam();
    Fixture f(c.bytes, c.caret, c.area);
    // Stops a case whose starting column was not reached, as its result would say nothing about
    // the edit.
    ASSERT_EQ(f.layout.Area(), c.area);
    if (c.selStart >= 0) {
        f.Select(c.selStart, c.selEnd);
    }
    c.act(f);
    EXPECT_EQ(f.layout.Data(), c.expected);
    EXPECT_EQ(f.layout.CaretOffset(), c.expectedCaret);
    EXPECT_EQ(f.layout.Area(), c.expectedArea);
    EXPECT_FALSE(f.layout.HasSelection()) << "every edit ends without a selection";
    EXPECT_LE(f.layout.CaretOffset(), f.layout.Length());
}

// The text is captured by value because the returned function is kept in the case and runs long
// after this call.
const auto kType = [](std::string text) { return [text](Fixture& f) { f.Type(text); }; };

// Typing "41" fills the first digit, giving 0x40, then the second, giving 0x41, and moves on to
// the next byte. On the last byte the caret stays and returns to the first digit. Deleting a
// selection puts the caret at its lower end, while cutting and pasting leave it alone unless the
// data became too short: after a cut from five bytes to two, caret 4 becomes 2. Insert adds as
// many zeros as bytes are selected, at the caret, and replaces nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexEditCases,
    testing::Values(
        EditCase{"Type4Then1", {0, 0, 0}, 0, AreaHexHigh, -1, -1, kType("41"), {0x41, 0, 0}, 1, AreaHexHigh},
        EditCase{"LowDigitKeepsTheHighOne", {0xAB}, 0, AreaHexLow, -1, -1, kType("5"), {0xA5}, 0, AreaHexHigh},
        EditCase{"UpperCaseFIsNoDigitButClearsTheSelection", {0x12, 0x34}, 0, AreaHexHigh, 0, 2, kType("FG "),
                 {0x12, 0x34}, 0, AreaHexHigh},
        EditCase{"LetterAInTheTextColumn", {0, 0}, 0, AreaText, -1, -1, kType("A"), {0x41, 0}, 1, AreaText},
        EditCase{"TheOffsetColumnTakesNoCharacter", {7, 7}, 0, AreaOffset, -1, -1, kType("a1A"), {7, 7}, 0,
                 AreaOffset},
        EditCase{"TabIsNoCharacter", {7}, 0, AreaText, -1, -1, kType("\t"), {7}, 0, AreaText},
        EditCase{"BackspaceAt5RemovesByte4", Counting(8), 5, AreaHexHigh, -1, -1, kType("\b"),
                 {0, 1, 2, 3, 5, 6, 7}, 4, AreaHexHigh},
        EditCase{"BackspaceAt0DoesNothing", Counting(3), 0, AreaHexHigh, -1, -1, kType("\b"), Counting(3), 0,
                 AreaHexHigh},
        EditCase{"InsertWithoutSelectionAddsOneZero", {1, 2, 3}, 1, AreaHexHigh, -1, -1,
                 [](Fixture& f) { f.editor.InsertKey(); }, {1, 0, 2, 3}, 1, AreaHexHigh},
        EditCase{"InsertWithThreeSelectedAddsThreeZerosAtTheCaret", Counting(6), 4, AreaHexHigh, 1, 4,
                 [](Fixture& f) { f.editor.InsertKey(); }, {0, 1, 2, 3, 0, 0, 0, 4, 5}, 4, AreaHexHigh},
        EditCase{"DeleteAtTheLastByteLeavesTheCaretAfterTheData", {1, 2, 3}, 2, AreaHexHigh, -1, -1,
                 [](Fixture& f) {
                     // After the delete the caret stands behind the two bytes left. The "a" would
                     // be a valid digit, so unchanged bytes show that nothing is written there.
                     f.editor.DeleteKey();
                     f.Type("a");
                 },
                 {1, 2}, 2, AreaHexHigh},
        EditCase{"AfterTheDataTypedTextChangesNothing", {1, 2, 3}, 3, AreaText, -1, -1, kType("xyz"), {1, 2, 3},
                 3, AreaText},
        EditCase{"DeleteKeyAfterTheDataDoesNothing", {1, 2}, 2, AreaHexHigh, -1, -1,
                 [](Fixture& f) { f.editor.DeleteKey(); }, {1, 2}, 2, AreaHexHigh},
        EditCase{"DeleteKeyWithABackwardSelection", Counting(6), 4, AreaHexHigh, 4, 1,
                 [](Fixture& f) { f.editor.DeleteKey(); }, {0, 4, 5}, 1, AreaHexHigh},
        EditCase{"DeleteCommandWithAForwardSelection", Counting(6), 1, AreaText, 1, 4,
                 [](Fixture& f) { f.editor.DeleteSelection(); }, {0, 4, 5}, 1, AreaText},
        EditCase{"PasteInsertsAtTheCaretWhichStays", {1, 2}, 1, AreaHexHigh, -1, -1,
                 [](Fixture& f) { f.editor.Paste("\x0A\x0B"); }, {1, 0x0A, 0x0B, 2}, 1, AreaHexHigh},
        EditCase{"PasteOnTheSecondDigitInsertsAfterTheByte", {1, 2}, 0, AreaHexLow, -1, -1,
                 [](Fixture& f) { f.editor.Paste("\x0A"); }, {1, 0x0A, 2}, 0, AreaHexLow},
        EditCase{"PasteAfterTheDataOnTheSecondDigitAppends", {1, 2}, 2, AreaHexLow, -1, -1,
                 [](Fixture& f) { f.editor.Paste("\x0A"); }, {1, 2, 0x0A}, 2, AreaHexLow},
        EditCase{"PasteReplacesTheSelection", Counting(5), 1, AreaHexHigh, 3, 1,
                 [](Fixture& f) { f.editor.Paste("\x0A\x0B\x0C"); }, {0, 0x0A, 0x0B, 0x0C, 3, 4}, 1,
                 AreaHexHigh},
        EditCase{"PasteOverEverythingKeepsTheCaretInTheData", Counting(6), 6, AreaHexHigh, 0, 6,
                 [](Fixture& f) { f.editor.Paste("\x0A"); }, {0x0A}, 1, AreaHexHigh},
        EditCase{"CutOfABackwardSelection", Counting(5), 4, AreaHexHigh, 4, 1,
                 [](Fixture& f) {
                     // The copy has to come before CutRemove(), which only removes the bytes.
                     const auto clip = f.editor.Copy();
                     // Inside this function a failed assertion leaves only the function; the
                     // checks at the end of the test still run.
                     ASSERT_TRUE(clip);
                     EXPECT_EQ(clip->binary, std::string("\x01\x02\x03", 3));
                     f.editor.CutRemove();
                 },
                 {0, 4}, 2, AreaHexHigh}),
    [](const testing::TestParamInfo<EditCase>& param) { return std::string(param.param.name); });

TEST(HexEditorTest, CopyGivesTheRawBytesAndTheCaretColumnsText)
{
    Fixture hex({0x41, 0x0A}, 0, AreaHexHigh);
    hex.Select(0, 2);
    const auto hexClip = hex.editor.Copy();
    ASSERT_TRUE(hexClip);
    EXPECT_EQ(hexClip->binary, std::string("\x41\x0A", 2));
    // Each byte gives two digits and a space, the last one too.
    EXPECT_EQ(hexClip->text, "41 0A ");

    Fixture text({0x41, 0x0A}, 0, AreaText);
    text.Select(2, 0);
    const auto textClip = text.editor.Copy();
    ASSERT_TRUE(textClip);
    EXPECT_EQ(textClip->binary, std::string("\x41\x0A", 2));
    // From the text column the same bytes give characters, with a dot for 0x0A, which has no
    // visible one. The binary part does not depend on the column.
    EXPECT_EQ(textClip->text, "A.");

    Fixture none({1, 2}, 0, AreaHexHigh);
    EXPECT_FALSE(none.editor.Copy()) << "nothing is copied without a selection";
    EXPECT_FALSE(none.editor.CutRemove().repaint);
    EXPECT_EQ(none.layout.Data(), (Bytes{1, 2}));
}

TEST(HexEditorTest, CutCopyAndDeleteActOnTheSameBytesWhicheverWayTheSelectionWasMade)
{
    // The same three bytes, selected once forwards and once backwards.
    for (const auto& [start, end] : {std::pair{1, 4}, std::pair{4, 1}}) {
        Fixture f(Counting(6), 0, AreaHexHigh);
        f.Select(start, end);
        EXPECT_EQ(f.editor.Copy()->binary, std::string("\x01\x02\x03", 3));
        f.editor.CutRemove();
        EXPECT_EQ(f.layout.Data(), (Bytes{0, 4, 5})) << start << "->" << end;
    }
}

TEST(HexEditorTest, CtrlCharactersStandForTheirCommandsWhenTheyApply)
{
    Fixture f(Counting(4), 0, AreaHexHigh);
    // The numbers are the control characters the keyboard sends, the letter's place in the
    // alphabet: Ctrl+C is 3, Ctrl+V 22, Ctrl+X 24 and Ctrl+Z 26. Ctrl+A, which is 1, stands for no
    // command here.
    EXPECT_EQ(f.editor.CtrlCommand(3), HexCommand::None) << "Copy needs a selection";
    EXPECT_EQ(f.editor.CtrlCommand(24), HexCommand::None) << "Cut needs a selection";
    EXPECT_EQ(f.editor.CtrlCommand(22), HexCommand::Paste);
    EXPECT_EQ(f.editor.CtrlCommand(26), HexCommand::Undo);
    EXPECT_EQ(f.editor.CtrlCommand(1), HexCommand::None);
    f.Select(0, 2);
    EXPECT_EQ(f.editor.CtrlCommand(3), HexCommand::Copy);
    EXPECT_EQ(f.editor.CtrlCommand(24), HexCommand::Cut);
}

TEST(HexEditorTest, SelectAllSelectsEveryByteAndHidesTheCaret)
{
    Fixture f(Counting(5), 2, AreaHexHigh);
    f.editor.SelectAll();
    EXPECT_EQ(f.layout.SelStart(), 0);
    // One past the last byte, as the end is not included.
    EXPECT_EQ(f.layout.SelEnd(), 5);
    EXPECT_FALSE(f.layout.CaretVisible());
}

TEST(HexEditorTest, RemovingTheRowsShownScrollsBackToTheLastRow)
{
    Fixture f(Counting(200), 0, AreaHexHigh);
    f.layout.ScrollRows(ScrollCode::ThumbTrack, 20);
    // 200 bytes make 25 rows, of which ten are shown, so the top row can be 15 at most. Asking for
    // 20 therefore stops at 15 * 8 = 120.
    ASSERT_EQ(f.layout.TopOffset(), 120);
    // The second number is an end, not a count. Ten bytes in two rows remain, far above the old
    // top at 120, so the view has to move back to offset 8.
    f.editor.RemoveBytes(10, 200);
    EXPECT_EQ(f.layout.Length(), 10);
    EXPECT_EQ(f.layout.TopOffset(), 8) << "the row holding the last byte is shown";
    f.editor.RemoveBytes(0, 10);
    EXPECT_EQ(f.layout.Length(), 0);
    EXPECT_EQ(f.layout.CaretOffset(), 0);
}

TEST(HexEditorTest, NothingHappensWithoutData)
{
    // Built without Fixture, so the layout has been given neither bytes nor sizes.
    HexLayout layout;
    HexEditor editor(layout);
    EXPECT_FALSE(editor.TypeCharacter('a').repaint);
    EXPECT_FALSE(editor.InsertKey().repaint);
    EXPECT_FALSE(editor.DeleteKey().repaint);
    // Pasting behind existing bytes appends, but with no data at all it is refused.
    EXPECT_FALSE(editor.Paste("xy").repaint);
    EXPECT_FALSE(editor.SelectAll().repaint);
    EXPECT_TRUE(layout.Data().empty());
}

}  // namespace
