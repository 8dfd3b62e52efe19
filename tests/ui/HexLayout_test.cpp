// Tests of the hex view's layout, scrolling, caret, selection, keys and mouse logic.
#include "ui/hexview/HexLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The pixel and grid constants fix the arithmetic for the whole set: at 7 pixels a cell, the
// 1000-pixel client holds 142 whole cells. A row with wide offsets and 8 bytes takes 9 + 8 * 4 =
// 41 of them, so the requested row length isn't cut unless a test asks for a long row or changes
// the width.
constexpr int kCharWidth = 7;
constexpr int kLineHeight = 14;
constexpr int kClientWidth = 1000;
// With wide offsets the hex column starts at cell 9.
constexpr int kHexCell = 9;

// Each byte holds its own offset modulo 256, so a painted cell tells where it came from: offset 6
// reads "06". A count of 0 gives an empty vector, whose data() may be null.
std::vector<unsigned char> Bytes(int count)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i & 0xFF);
    }
    return bytes;
}

// Builds a layout with a client height of an exact number of rows, 10 * 14 = 140 pixels by
// default. The byte vector ends with this function, so tests that paint the returned layout depend
// on SetData not holding on to the pointer. The closing RecalcLayout clears the dirty state that
// SetBytesPerRow leaves, so tests start from settled positions.
HexLayout MakeLayout(int length, int bytesPerRow = 8, int rows = 10)
{
    HexLayout layout;
    layout.SetMetrics(kCharWidth, kLineHeight);
    layout.SetClientSize(kClientWidth, rows * kLineHeight);
    const std::vector<unsigned char> bytes = Bytes(length);
    layout.SetData(bytes.data(), length);
    layout.SetBytesPerRow(bytesPerRow);
    layout.RecalcLayout();
    return layout;
}

// Aims at the middle of a cell, so a test that adds a pixel still lands in the same one: cell 9
// gives 9 * 7 + 3 = 66.
int CellX(int cell) { return cell * kCharWidth + kCharWidth / 2; }
// The row is counted on the screen, not in the data: after scrolling, row 0 is the row at
// TopOffset.
int RowY(int row) { return row * kLineHeight + kLineHeight / 2; }
// Digit 0 or 1 picks a hex digit and 2 the blank after it, so HexCell(2, 1) is 9 + 6 + 1 = 16.
// This holds only while wide offsets are shown, since kHexCell is fixed at 9.
int HexCell(int byteInRow, int digit) { return kHexCell + 3 * byteInRow + digit; }
// The text column follows the full hex column, even on a short row: TextCell(3, 8) is 9 + 24 + 3 =
// 36.
int TextCell(int byteInRow, int bytesPerRow) { return kHexCell + 3 * bytesPerRow + byteInRow; }

// Presses without Shift and releases at once, so the caret is placed and no drag is left open for
// later steps.
void Click(HexLayout& layout, int cell, int row)
{
    layout.MouseDown(CellX(cell), RowY(row), false);
    layout.MouseUp();
}

// Turns the area into text so that a failed EXPECT_STREQ prints a name instead of a bare number.
const char* AreaName(CaretArea area)
{
    switch (area) {
    case AreaOffset:
        return "AreaOffset";
    case AreaText:
        return "AreaText";
    case AreaHexHigh:
        return "AreaHexHigh";
    case AreaHexLow:
        return "AreaHexLow";
    }
    return "?";
}

// ---- RecalcLayout ----

TEST(HexLayoutRecalc, LinesPerPageAndPartialLastRow)
{
    struct Case {
        int length, bytesPerRow, rows, linesPerPage;
        bool partial;
    };
    // For 20 bytes, 20 / 8 = 2.5 rounds to 3 and the short row adds one, giving 4 although only 3
    // rows hold data. For 17 bytes, 2.125 rounds to 2 and the result is 3. With 100 bytes the last
    // row is short too, but the partial flag stays false because the data doesn't fit the window.
    const Case cases[] = {
        {20, 8, 10, 4, true},   // fits; rounded row count plus one for the short row
        {16, 8, 10, 2, false},  // fits exactly
        {17, 8, 10, 3, true},
        {100, 8, 5, 5, false},  // does not fit: whole rows of the window
        {0, 8, 10, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", rows " << c.rows);
        const HexLayout layout = MakeLayout(c.length, c.bytesPerRow, c.rows);
        EXPECT_EQ(layout.LinesPerPage(), c.linesPerPage);
        EXPECT_EQ(layout.PartialLastRow(), c.partial);
        EXPECT_FALSE(layout.LayoutDirty());
    }
}

TEST(HexLayoutRecalc, ColumnPositionsFollowOptions)
{
    struct Case {
        bool offsets, hex, text, wide;
        int hexX, textX;
    };
    // A byte takes three cells in the hex column, two digits and a blank: 8 * 3 * 7 = 168 pixels.
    const int hexWidth = 8 * 3 * kCharWidth;
    // A hidden column takes no room. Without offsets the hex column starts at 0 even when wide is
    // set, and without hex the text starts where the hex would have, at 63.
    const Case cases[] = {
        {true, true, true, true, 9 * kCharWidth, 9 * kCharWidth + hexWidth},
        {true, true, true, false, 5 * kCharWidth, 5 * kCharWidth + hexWidth},
        {false, true, true, true, 0, hexWidth},
        {true, false, true, true, 9 * kCharWidth, 9 * kCharWidth},
    };
    for (const Case& c : cases) {
        HexLayout layout = MakeLayout(40);
        layout.SetOptions(c.offsets, c.hex, c.text, c.wide);
        // SetOptions only marks the layout as dirty here; the new column positions are read after
        // RecalcLayout.
        EXPECT_TRUE(layout.LayoutDirty());
        layout.RecalcLayout();
        EXPECT_EQ(layout.HexX(), c.hexX);
        EXPECT_EQ(layout.TextX(), c.textX);
    }
}

// 85 bytes a row need 9 + 85 * 4 = 349 cells, or 2443 pixels. The usual 1000-pixel client would
// cut the count to 33 and hide the upper limit, so this test widens it first. Zero and negative
// requests become 1.
TEST(HexLayoutRecalc, BytesPerRowIsClampedToOneTo85)
{
    const int cases[][2] = {{0, 1}, {-5, 1}, {1, 1}, {21, 21}, {85, 85}, {86, 85}, {1000, 85}};
    for (const auto& c : cases) {
        HexLayout layout = MakeLayout(40);
        layout.SetClientSize(4000, 10 * kLineHeight);  // wide enough for 85 bytes a row
        layout.SetBytesPerRow(c[0]);
        EXPECT_EQ(layout.BytesPerRow(), c[1]) << "count " << c[0];
        EXPECT_TRUE(layout.LayoutDirty());
    }
}

// The expected counts follow from whole cells: width / charWidth, less 9 or 5 for shown offsets,
// divided by the cells a byte takes (3 for hex, 1 for text, 4 for both), then held within 1 to 85.
// One pixel matters: 986 / 7 gives 140 cells, and (140 - 9) / 4 drops to 32.
TEST(HexLayoutRecalc, FittingBytesPerRowCountsTheCellsOfEveryShownColumn)
{
    struct Case {
        int width, charWidth;
        bool offsets, wide, hex, text;
        int expected;
    };
    const Case cases[] = {
        {1000, 7, true, true, true, true, 33},    // 142 cells: 9 + 33 * 4 = 141
        {141 * 7, 7, true, true, true, true, 33}, // exactly 141 cells
        {141 * 7 - 1, 7, true, true, true, true, 32},
        {1000, 7, true, false, true, true, 34},   // narrow offsets: 5 cells
        {1000, 7, false, false, true, true, 35},
        {1000, 7, true, true, true, false, 44},   // hex alone: 3 cells a byte
        {1000, 7, true, true, false, true, 85},   // text alone: 133 cells, at most 85
        {1000, 7, true, true, false, false, 85},  // no byte column: nothing limits the count
        {50, 7, true, true, true, true, 1},       // narrower than the offsets: still one byte
        {0, 7, true, true, true, true, 1},
        {1000, 0, true, true, true, true, 85},    // a zero width is taken as one pixel
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexLayout::FittingBytesPerRow(c.width, c.charWidth, c.offsets, c.wide, c.hex, c.text), c.expected)
            << c.width << " px, " << c.charWidth << " px a cell, offsets " << c.offsets << c.wide << ", hex " << c.hex
            << ", text " << c.text;
}

TEST(HexLayoutRecalc, AMaximisedWindowsCountIsCutToWhatTheClientShows)
{
    // A maximised window 1280 pixels wide asks for 44 bytes a row; its view is 1249 pixels wide
    // beside the scroll bar, 178 cells of 7 pixels: 9 + 42 * 4 = 177 cells fit, 44 bytes would need 185.
    HexLayout layout = MakeLayout(400, 8, 5);
    layout.SetClientSize(1249, 5 * kLineHeight);
    layout.SetBytesPerRow(44);
    layout.RecalcLayout();
    // The requested and the effective count are kept apart; without the first, widening the client
    // later could not bring 44 back.
    EXPECT_EQ(layout.RequestedBytesPerRow(), 44);
    EXPECT_EQ(layout.BytesPerRow(), 42);
    // The text column starts at cell 9 + 42 * 3 = 135, or 945 pixels, and its 42 cells end at
    // 1239.
    EXPECT_LE(layout.TextX() + layout.BytesPerRow() * kCharWidth, 1249) << "the text column's last cell is shown";
    for (const HexRun& run : layout.PaintRuns())
        EXPECT_LE(run.x + static_cast<int>(run.text.size()) * kCharWidth, 1249) << run.text;

    // Widening the client gives back the count asked for, and no more.
    layout.SetClientSize(2000, 5 * kLineHeight);
    // The new count is read without a RecalcLayout in between, so SetClientSize or the getter has
    // to account for the new width itself. 285 cells would fit 69 bytes, but the request of 44 is
    // the upper bound.
    EXPECT_EQ(layout.BytesPerRow(), 44);
    // Narrowing it again keeps the first row shown on a row start.
    layout.ScrollRows(ScrollCode::ThumbTrack, 3);
    // Row 3 of 44 bytes starts at 132, which is no multiple of 42, so the narrowing below really
    // has to move the top.
    ASSERT_EQ(layout.TopOffset(), 132);
    layout.SetClientSize(1249, 5 * kLineHeight);
    EXPECT_EQ(layout.TopOffset() % layout.BytesPerRow(), 0);
}

// Offset 24 starts row 3 at 8 bytes a row but lies inside row 1 at 21 bytes a row. The top goes
// back to the start of the row that contains it, 21, so the byte that was first stays in view.
TEST(HexLayoutRecalc, ChangingBytesPerRowKeepsTopOnARowStart)
{
    HexLayout layout = MakeLayout(400, 8, 5);
    layout.ScrollRows(ScrollCode::ThumbTrack, 3);
    ASSERT_EQ(layout.TopOffset(), 24);
    layout.SetBytesPerRow(21);
    EXPECT_EQ(layout.TopOffset(), 21);
}

// ---- Scrolling ----

TEST(HexLayoutScroll, VerticalScrollBarCoversEveryRow)
{
    const HexScrollBarState scrolling = MakeLayout(100, 8, 5).VerticalScrollBar();
    EXPECT_EQ(scrolling.maximum, 8); // 13 rows, 5 per page: the short last row is reachable
    EXPECT_EQ(scrolling.pageStep, 5);
    EXPECT_EQ(scrolling.position, 0);
    EXPECT_TRUE(scrolling.enabled);

    // Three rows of data against a page of 4 lines would give 3 - 4 = -1, so the maximum has to be
    // held at 0.
    const HexScrollBarState fits = MakeLayout(20, 8, 10).VerticalScrollBar();
    EXPECT_EQ(fits.maximum, 0);
    EXPECT_FALSE(fits.enabled);
}

// Each case starts at a given row and sends one request. The result is held between row 0 and row
// 8: a page down from row 5 aims at row 10 and stops at 8, offset 64. The position counts only for
// ThumbTrack, as the Other case shows by staying at 32 when given 1.
TEST(HexLayoutScroll, RequestsMoveTopWithinRange)
{
    // 100 bytes, 8 per row, 5 rows per page: the last page starts at 64.
    struct Case {
        int startRow;
        ScrollCode code;
        int position;
        int top;
    };
    const Case cases[] = {
        {0, ScrollCode::LineUp, 0, 0},      {0, ScrollCode::PageUp, 0, 0},
        {1, ScrollCode::PageUp, 0, 0},      {3, ScrollCode::LineUp, 0, 16},
        {0, ScrollCode::LineDown, 0, 8},    {7, ScrollCode::LineDown, 0, 64},
        {8, ScrollCode::LineDown, 0, 64},   {0, ScrollCode::PageDown, 0, 40},
        {5, ScrollCode::PageDown, 0, 64},   {8, ScrollCode::PageDown, 0, 64},
        {0, ScrollCode::ThumbTrack, 3, 24}, {4, ScrollCode::ThumbTrack, -2, 0},
        {0, ScrollCode::ThumbTrack, 50, 64}, {4, ScrollCode::Other, 1, 32},
    };
    for (const Case& c : cases) {
        HexLayout layout = MakeLayout(100, 8, 5);
        // ThumbTrack takes an absolute row, which makes it the direct way to set up a starting
        // position.
        layout.ScrollRows(ScrollCode::ThumbTrack, c.startRow);
        ASSERT_EQ(layout.TopOffset(), c.startRow * 8);
        const HexEffects effects = layout.ScrollRows(c.code, c.position);
        EXPECT_EQ(layout.TopOffset(), c.top) << "from row " << c.startRow << ", code " << static_cast<int>(c.code);
        // A request that ends on the same top, such as LineUp at row 0, must not ask for a
        // repaint.
        EXPECT_EQ(effects.repaint, c.top != c.startRow * 8);
        EXPECT_EQ(layout.VerticalScrollBar().position, c.top / 8);
    }
}

// Moving down by n rows adds n * 8 to the caret, which keeps its screen row. The thumb jump from
// row 0 to row 5 therefore takes the caret from 18 to 18 + 40 = 58, while the line up before it
// leaves 18 alone.
TEST(HexLayoutScroll, ScrollingDownCarriesTheCaretUpDoesNot)
{
    HexLayout layout = MakeLayout(100, 8, 5);
    Click(layout, HexCell(2, 0), 1);
    ASSERT_EQ(layout.CaretOffset(), 10);

    layout.ScrollRows(ScrollCode::LineDown);
    EXPECT_EQ(layout.TopOffset(), 8);
    EXPECT_EQ(layout.CaretOffset(), 18);
    EXPECT_EQ(layout.CaretY(), kLineHeight); // same row on screen

    layout.ScrollRows(ScrollCode::LineUp);
    EXPECT_EQ(layout.TopOffset(), 0);
    EXPECT_EQ(layout.CaretOffset(), 18);

    layout.ScrollRows(ScrollCode::ThumbTrack, 5);
    EXPECT_EQ(layout.CaretOffset(), 58);
}

// The jump back to row 0 leaves the caret at 99. The jump down by 8 rows would carry it to 99 + 64
// = 163, so it is held at the last byte, 99, and not at the end position 100.
TEST(HexLayoutScroll, CarriedCaretStaysOnTheData)
{
    HexLayout layout = MakeLayout(100, 8, 5);
    layout.HandleKey(HexKey::End, false, true);
    ASSERT_EQ(layout.CaretOffset(), 99);
    layout.ScrollRows(ScrollCode::ThumbTrack, 0);
    layout.ScrollRows(ScrollCode::ThumbTrack, 8);
    EXPECT_EQ(layout.CaretOffset(), 99);
}

// ---- Keys ----

TEST(HexLayoutKeys, CaretMoves)
{
    // 20 bytes, 8 per row: rows 0..7, 8..15 and 16..19.
    struct Case {
        const char* name;
        int cell, row;
        HexKey key;
        bool ctrl;
        int offset;
        CaretArea area;
    };
    // In the hex column Left and Right go digit by digit, and at either end of the data the offset
    // stays while the digit still changes. Up from the first row goes to byte 0 instead of keeping
    // its column, while Down from 13 would reach 21 and is undone. Home and End keep the digit the
    // caret was on. A click on an empty cell puts the caret at 20, one past the last byte, and the
    // arrows tested there leave the offset at 20.
    const Case cases[] = {
        {"Right from second digit of last byte", HexCell(3, 1), 2, HexKey::Right, false, 19, AreaHexHigh},
        {"Left from first digit of byte 0", HexCell(0, 0), 0, HexKey::Left, false, 0, AreaHexLow},
        {"Right from first digit", HexCell(5, 0), 0, HexKey::Right, false, 5, AreaHexLow},
        {"Right from second digit", HexCell(5, 1), 0, HexKey::Right, false, 6, AreaHexHigh},
        {"Left from second digit", HexCell(5, 1), 0, HexKey::Left, false, 5, AreaHexHigh},
        {"Down past the end is taken back", HexCell(5, 0), 1, HexKey::Down, false, 13, AreaHexHigh},
        {"Down", HexCell(5, 0), 0, HexKey::Down, false, 13, AreaHexHigh},
        {"Up from first row in text", TextCell(3, 8), 0, HexKey::Up, false, 0, AreaText},
        {"Right at last text byte", TextCell(3, 8), 2, HexKey::Right, false, 19, AreaText},
        {"Left in text", TextCell(3, 8), 1, HexKey::Left, false, 10, AreaText},
        {"Home", HexCell(5, 0), 1, HexKey::Home, false, 8, AreaHexHigh},
        {"End", HexCell(1, 0), 1, HexKey::End, false, 15, AreaHexHigh},
        {"End on short last row", HexCell(1, 0), 2, HexKey::End, false, 19, AreaHexHigh},
        {"Ctrl+Home", HexCell(5, 1), 1, HexKey::Home, true, 0, AreaHexLow},
        {"Ctrl+End", HexCell(1, 0), 0, HexKey::End, true, 19, AreaHexHigh},
        {"Left from an empty cell after the data", HexCell(6, 1), 2, HexKey::Left, false, 20, AreaHexHigh},
        {"Right from an empty cell after the data", HexCell(6, 0), 2, HexKey::Right, false, 20, AreaHexLow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HexLayout layout = MakeLayout(20);
        Click(layout, c.cell, c.row);
        const HexEffects effects = layout.HandleKey(c.key, false, c.ctrl);
        EXPECT_EQ(layout.CaretOffset(), c.offset);
        EXPECT_STREQ(AreaName(layout.Area()), AreaName(c.area));
        EXPECT_TRUE(effects.repaint); // navigation keys other than Tab repaint at once
        // The scrolling state may last only while the key is handled; it has to be clear again
        // when HandleKey returns.
        EXPECT_FALSE(layout.CaretScrolling());
    }
}

// A click in the offset column puts the caret on the row's first byte, here 8, and none of the
// four arrows may move it or scroll the view from there.
TEST(HexLayoutKeys, ArrowsDoNothingInTheOffsetColumn)
{
    for (const HexKey key : {HexKey::Left, HexKey::Right, HexKey::Up, HexKey::Down}) {
        HexLayout layout = MakeLayout(40);
        Click(layout, 2, 1);
        ASSERT_EQ(layout.Area(), AreaOffset);
        layout.HandleKey(key, false, false);
        EXPECT_EQ(layout.CaretOffset(), 8);
        EXPECT_EQ(layout.Area(), AreaOffset);
        EXPECT_EQ(layout.TopOffset(), 0);
    }
}

// Both hex digits lead to the text column, but the way back ends on the first digit, so the digit
// isn't remembered. Shift doesn't reverse the direction, and the caret's byte stays the same
// throughout.
TEST(HexLayoutKeys, TabSwitchesBetweenHexAndText)
{
    struct Case {
        int cell;
        CaretArea from, to;
    };
    const Case cases[] = {
        {2, AreaOffset, AreaHexHigh},
        {TextCell(2, 8), AreaText, AreaHexHigh},
        {HexCell(2, 0), AreaHexHigh, AreaText},
        {HexCell(2, 1), AreaHexLow, AreaText},
    };
    for (const bool shift : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(AreaName(c.from));
            HexLayout layout = MakeLayout(40);
            Click(layout, c.cell, 1);
            ASSERT_EQ(layout.Area(), c.from);
            const int offset = layout.CaretOffset();
            layout.HandleKey(HexKey::Tab, shift, false);
            EXPECT_EQ(layout.Area(), c.to);
            EXPECT_EQ(layout.CaretOffset(), offset);
        }
    }
}

// The anchor stays in SelStart even when it is the higher end, so the pair reads 99 and 0. The
// higher end is exclusive, which is why byte 98 is highlighted and 99 is not.
TEST(HexLayoutKeys, ShiftCtrlHomeSelectsFromAnchorToFirstByte)
{
    HexLayout layout = MakeLayout(100, 8, 5);
    layout.HandleKey(HexKey::End, false, true);
    ASSERT_EQ(layout.CaretOffset(), 99);
    ASSERT_EQ(layout.TopOffset(), 64);

    layout.HandleKey(HexKey::Home, true, true);
    EXPECT_EQ(layout.SelStart(), 99);
    EXPECT_EQ(layout.SelEnd(), 0);
    EXPECT_EQ(layout.CaretOffset(), 0);
    EXPECT_EQ(layout.TopOffset(), 0);
    EXPECT_TRUE(layout.IsHighlighted(HexColumn::Hex, 0));
    EXPECT_TRUE(layout.IsHighlighted(HexColumn::Hex, 98));
    EXPECT_FALSE(layout.IsHighlighted(HexColumn::Hex, 99));
}

// The first Shift+Right only moves to the second digit of byte 2, yet SelEnd is already 3. The
// next one reaches byte 3 and gives 4, and Down reaches 3 + 8 = 11 and gives 12. A plain arrow
// drops the selection, which SelStart reports as -1.
TEST(HexLayoutKeys, ShiftArrowsExtendAndPlainArrowsClear)
{
    HexLayout layout = MakeLayout(40);
    Click(layout, HexCell(2, 0), 0);

    layout.HandleKey(HexKey::Right, true, false);
    EXPECT_EQ(layout.SelStart(), 2);
    EXPECT_EQ(layout.SelEnd(), 3); // the caret's byte is included in the hex column
    layout.HandleKey(HexKey::Right, true, false);
    EXPECT_EQ(layout.CaretOffset(), 3);
    EXPECT_EQ(layout.SelEnd(), 4);
    layout.HandleKey(HexKey::Down, true, false);
    EXPECT_EQ(layout.SelStart(), 2);
    EXPECT_EQ(layout.SelEnd(), 12);

    layout.HandleKey(HexKey::Left, false, false);
    EXPECT_FALSE(layout.HasSelection());
    EXPECT_EQ(layout.SelStart(), -1);
}

// Down takes the caret from 32 to 40, the row just below the five shown, so the top moves by one
// row. If this scroll carried the caret as ScrollRows does, it would end at 48.
TEST(HexLayoutKeys, KeysScrollTheViewToTheCaret)
{
    HexLayout layout = MakeLayout(100, 8, 5);
    Click(layout, HexCell(0, 0), 4);
    layout.HandleKey(HexKey::Down, false, false);
    EXPECT_EQ(layout.CaretOffset(), 40);
    EXPECT_EQ(layout.TopOffset(), 8); // one line, and the caret is not carried along

    layout.HandleKey(HexKey::Home, false, true);
    layout.HandleKey(HexKey::PageUp, false, false);
    EXPECT_EQ(layout.TopOffset(), 0);
}

// One layout takes all 32 combinations in turn, so each key also meets the state its predecessors
// left. The selection bounds allow both -1 for none and 0 for an empty range at the start.
TEST(HexLayoutKeys, EmptyDataKeepsCaretAndSelectionInside)
{
    HexLayout layout = MakeLayout(0);
    for (const HexKey key : {HexKey::End, HexKey::Right, HexKey::Down, HexKey::Left, HexKey::Up, HexKey::PageDown,
                             HexKey::Home, HexKey::Tab}) {
        for (const bool shift : {false, true}) {
            for (const bool ctrl : {false, true}) {
                layout.HandleKey(key, shift, ctrl);
                EXPECT_EQ(layout.CaretOffset(), 0);
                EXPECT_LE(layout.SelStart(), 0);
                EXPECT_LE(layout.SelEnd(), 0);
                EXPECT_EQ(layout.TopOffset(), 0);
            }
        }
    }
}

// SetData is never called here, unlike the test with zero bytes. Effects are gathered with |=, so
// a single check at the end catches a request from any of the calls.
TEST(HexLayoutInput, EverythingIsIgnoredWithoutData)
{
    HexLayout layout;
    layout.SetMetrics(kCharWidth, kLineHeight);
    layout.SetClientSize(kClientWidth, 10 * kLineHeight);
    HexEffects effects = layout.HandleKey(HexKey::Tab, false, false);
    effects |= layout.HandleKey(HexKey::End, true, true);
    effects |= layout.MouseDown(CellX(HexCell(1, 0)), RowY(0), true);
    effects |= layout.MouseMove(CellX(HexCell(5, 0)), RowY(0), true);
    effects |= layout.ScrollRows(ScrollCode::ThumbTrack, 4);
    EXPECT_FALSE(effects.repaint || effects.caretMoved || effects.captureMouse);
    EXPECT_FALSE(layout.HitTest(CellX(HexCell(1, 0)), RowY(0)));
    // Tab had no effect: the area is still the offset column, whereas a layout with data starts in
    // the hex column.
    EXPECT_EQ(layout.Area(), AreaOffset);
    EXPECT_EQ(layout.CaretOffset(), 0);
    EXPECT_EQ(layout.SelStart(), -1);
    EXPECT_EQ(layout.TopOffset(), 0);
    EXPECT_TRUE(layout.PaintRuns().empty());
}

// ---- Row texts and highlighting ----

TEST(HexLayoutRows, OffsetTexts)
{
    // 64 bytes at 16 a row make 4 rows of 3 runs each, so run 6 is the offset of row 2, 2 * 16 =
    // 32 or hex 20.
    HexLayout layout = MakeLayout(64, 16);
    const std::vector<HexRun> runs = layout.PaintRuns();
    // Each row: offset, hex and text runs.
    ASSERT_EQ(runs.size(), 12U);
    EXPECT_EQ(runs[6].text, "00000020");
    EXPECT_EQ(runs[6].y, 2 * kLineHeight);
    EXPECT_EQ(layout.OffsetText(0x1234AB), "001234AB");

    // Narrow offsets have 4 digits instead of 8, and OffsetText follows the option without a
    // RecalcLayout.
    layout.SetOptions(true, true, true, false);
    EXPECT_EQ(layout.OffsetText(32), "0020");
}

// With neither metrics nor client size set, a row still has eight bytes. The values sit at the
// edges of the printable range: 0x20 and 0x7E are shown as they are, 0x0A and 0x7F as dots. The
// text cells of a short row aren't padded, unlike the hex cells.
TEST(HexLayoutRows, HexAndTextCells)
{
    HexLayout layout;
    const unsigned char bytes[] = {0x41, 0x0A, 0x7E, 0x7F, 0x20};
    layout.SetData(bytes, 5);
    EXPECT_EQ(layout.HexCells(0), "41 0A 7E 7F 20          "); // padded to 8 cells of 3
    EXPECT_EQ(layout.TextCells(0), "A.~. ");
}

// VisibleRows counts rows that hold data, so it is 3 for 20 bytes where LinesPerPage is 4. In the
// second part the client is 77 pixels high, and the half row at the bottom doesn't count.
TEST(HexLayoutRows, PaintStopsAtTheLastWholeRowAndTheData)
{
    EXPECT_EQ(MakeLayout(20, 8, 10).VisibleRows(), 3);
    HexLayout layout = MakeLayout(200, 8, 5);
    layout.SetClientSize(kClientWidth, 5 * kLineHeight + kLineHeight / 2);
    EXPECT_EQ(layout.VisibleRows(), 5);
}

TEST(HexLayoutHighlight, OnlyInTheCaretsColumn)
{
    struct Case {
        int cell;
        HexColumn column;
    };
    const Case cases[] = {
        {HexCell(1, 0), HexColumn::Hex},
        {HexCell(1, 1), HexColumn::Hex},
        {TextCell(1, 8), HexColumn::Text},
        {1, HexColumn::None},
    };
    for (const Case& c : cases) {
        HexLayout layout = MakeLayout(40);
        Click(layout, c.cell, 0);
        // The selection has to be set after the click, because a click clears it. It covers bytes
        // 2 to 4, all in row 0, so it makes one highlighted run at most.
        layout.SetSelection(2, 5);
        EXPECT_EQ(layout.HighlightColumn(), c.column);
        EXPECT_EQ(layout.IsHighlighted(HexColumn::Hex, 3), c.column == HexColumn::Hex);
        EXPECT_EQ(layout.IsHighlighted(HexColumn::Text, 3), c.column == HexColumn::Text);
        int highlightedRuns = 0;
        for (const HexRun& run : layout.PaintRuns()) {
            highlightedRuns += run.highlighted ? 1 : 0;
        }
        EXPECT_EQ(highlightedRuns, c.column == HexColumn::None ? 0 : 1);
    }
}

// The lower end is inclusive and the higher one exclusive whichever comes first, so 7 and 4 cover
// bytes 4, 5 and 6.
TEST(HexLayoutHighlight, ReversedEndsCoverTheSameRange)
{
    HexLayout layout = MakeLayout(40);
    layout.SetSelection(7, 4);
    for (int offset = 0; offset < 10; ++offset) {
        EXPECT_EQ(layout.IsHighlighted(HexColumn::Hex, offset), offset >= 4 && offset <= 6) << offset;
    }
}

// A run never spans two rows, so bytes 6 to 9 give one run at the end of row 0 and another at the
// start of row 1. The first starts at 63 + 6 * 21 = 189 pixels, and the blank after each byte
// belongs to the highlight.
TEST(HexLayoutHighlight, RunsSplitAtTheSelection)
{
    HexLayout layout = MakeLayout(40);
    layout.SetSelection(6, 10); // crosses from row 0 into row 1
    std::vector<HexRun> highlighted;
    for (const HexRun& run : layout.PaintRuns()) {
        if (run.highlighted) {
            highlighted.push_back(run);
        }
    }
    ASSERT_EQ(highlighted.size(), 2U);
    EXPECT_EQ(highlighted[0].x, layout.HexX() + 6 * 3 * kCharWidth);
    EXPECT_EQ(highlighted[0].text, "06 07 ");
    EXPECT_EQ(highlighted[1].x, layout.HexX());
    EXPECT_EQ(highlighted[1].y, kLineHeight);
    EXPECT_EQ(highlighted[1].text, "08 09 ");
}

// ---- Hit test and mouse ----

TEST(HexLayoutHitTest, Cells)
{
    // 20 bytes, 8 per row, wide offsets: offset cells 0..7, blank 8, hex from 9, text from 33.
    struct Case {
        const char* name;
        int cell, row;
        bool hit;
        int offset;
        CaretArea area;
    };
    // A blank belongs to what follows it: the one after byte 2 counts as byte 3, and those before
    // the hex and text columns count as the row's first byte in that column. Empty cells of the
    // last row are hits too, but the offset is held at 20 where the cell itself would give 22.
    const Case cases[] = {
        {"offset column", 0, 1, true, 8, AreaOffset},
        {"last offset digit", 7, 0, true, 0, AreaOffset},
        {"blank before hex", 8, 1, true, 8, AreaHexHigh},
        {"first digit", HexCell(2, 0), 0, true, 2, AreaHexHigh},
        {"second digit", HexCell(2, 1), 0, true, 2, AreaHexLow},
        {"blank after byte", HexCell(2, 2), 0, true, 3, AreaHexHigh},
        {"last second digit", HexCell(7, 1), 1, true, 15, AreaHexLow},
        {"blank before text", HexCell(7, 2), 1, true, 8, AreaText},
        {"text character", TextCell(3, 8), 1, true, 11, AreaText},
        {"last text character", TextCell(7, 8), 0, true, 7, AreaText},
        {"empty hex cell of last row", HexCell(6, 0), 2, true, 20, AreaHexHigh},
        {"empty text cell of last row", TextCell(6, 8), 2, true, 20, AreaText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HexLayout layout = MakeLayout(20);
        // HitTest also moves the caret on a hit, so the offset and area are read from the layout
        // afterwards.
        ASSERT_EQ(layout.HitTest(CellX(c.cell), RowY(c.row)), c.hit);
        EXPECT_EQ(layout.CaretOffset(), c.offset);
        EXPECT_STREQ(AreaName(layout.Area()), AreaName(c.area));
    }
}

TEST(HexLayoutHitTest, Misses)
{
    // The points lie right of the last text character, on the first row below the data, and far
    // below the window. A miss must leave the caret where it was.
    const int misses[][2] = {{TextCell(8, 8), 0}, {HexCell(1, 0), 3}, {HexCell(1, 0), 40}};
    for (const auto& m : misses) {
        HexLayout layout = MakeLayout(20);
        EXPECT_FALSE(layout.HitTest(CellX(m[0]), RowY(m[1]))) << m[0] << "," << m[1];
        EXPECT_EQ(layout.CaretOffset(), 0);
    }
    HexLayout layout = MakeLayout(20);
    // Integer division takes -3 / 14 to 0, so a negative y would pass for row 0 unless it is
    // checked on its own.
    EXPECT_FALSE(layout.HitTest(CellX(HexCell(1, 0)), -3));
}

// SelStart keeps the pressed byte, and SelEnd is one past the byte under the pointer: 8 for byte
// 7, 4 for byte 3. The caret goes to the pointer's byte itself, and it is hidden until the button
// is released.
TEST(HexLayoutMouse, DragsSelectTheBytesUnderThePointer)
{
    struct Case {
        bool text;
        int from, to, selStart, selEnd;
    };
    const Case cases[] = {
        {false, 3, 7, 3, 8}, {false, 7, 3, 7, 4}, {true, 3, 7, 3, 8}, {true, 7, 3, 7, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.text ? "text " : "hex ") << c.from << "->" << c.to);
        HexLayout layout = MakeLayout(40);
        const auto x = [&](int byte) { return CellX(c.text ? TextCell(byte, 8) : HexCell(byte, 0)); };
        layout.MouseDown(x(c.from), RowY(0), false);
        const HexEffects moved = layout.MouseMove(x(c.to), RowY(0), true);
        EXPECT_TRUE(moved.captureMouse);
        EXPECT_TRUE(moved.repaint);
        EXPECT_TRUE(layout.Dragging());
        EXPECT_FALSE(layout.CaretVisible());
        EXPECT_TRUE(layout.MouseUp().releaseMouse);
        EXPECT_FALSE(layout.Dragging());
        EXPECT_EQ(layout.SelStart(), c.selStart);
        EXPECT_EQ(layout.SelEnd(), c.selEnd);
        EXPECT_EQ(layout.CaretOffset(), c.to);
    }
}

TEST(HexLayoutMouse, SmallMovesAndPlainClicksSelectNothing)
{
    HexLayout layout = MakeLayout(40);
    layout.SetSelection(1, 4);
    layout.MouseDown(CellX(HexCell(3, 0)), RowY(0), false);
    EXPECT_FALSE(layout.HasSelection()); // a click clears the old selection
    // One pixel from the middle stays in the same cell and is too little to begin a drag.
    layout.MouseMove(CellX(HexCell(3, 0)) + 1, RowY(0), true);
    EXPECT_FALSE(layout.HasSelection());
    // No MouseUp has been sent, so the button state passed with the move is what keeps this from
    // selecting; the caret stays at 3 as well.
    layout.MouseMove(CellX(HexCell(6, 0)), RowY(0), false); // button no longer held
    EXPECT_FALSE(layout.HasSelection());
    EXPECT_EQ(layout.CaretOffset(), 3);
}

TEST(HexLayoutMouse, ShiftClickSelectsFromTheCaret)
{
    HexLayout layout = MakeLayout(40);
    Click(layout, HexCell(2, 0), 0);
    // The click lands on byte 8 + 5 = 13, and the end is one past it. The anchor is the caret's
    // place before the click.
    layout.MouseDown(CellX(HexCell(5, 1)), RowY(1), true);
    EXPECT_EQ(layout.SelStart(), 2);
    EXPECT_EQ(layout.SelEnd(), 14);

    HexLayout missed = MakeLayout(40);
    Click(missed, HexCell(2, 0), 0);
    missed.MouseDown(CellX(HexCell(2, 0)), RowY(8), true); // below the data
    EXPECT_FALSE(missed.HasSelection());
    // A Shift+click that misses must not leave half a selection behind, so the end is checked
    // along with HasSelection.
    EXPECT_EQ(missed.SelEnd(), -1);
}

TEST(HexLayoutMouse, DragOutsideTheRowsScrolls)
{
    HexLayout layout = MakeLayout(100, 8, 5);
    layout.MouseDown(CellX(HexCell(2, 0)), RowY(0), false);
    // The pointer is 30 pixels below the last row, more than two row heights, yet a single move
    // scrolls only one row.
    layout.MouseMove(CellX(HexCell(4, 0)), 5 * kLineHeight + 30, true);
    EXPECT_EQ(layout.TopOffset(), 8);
    EXPECT_EQ(layout.SelStart(), 2);
    EXPECT_EQ(layout.SelEnd(), 8 + 4 * 8 + 4 + 1); // last row on screen, byte 4

    // Above the window the same rule works upwards: one row back to the top, with the end taken
    // from the first row on screen, 4 + 1 = 5.
    layout.MouseMove(CellX(HexCell(4, 0)), -20, true);
    EXPECT_EQ(layout.TopOffset(), 0);
    EXPECT_EQ(layout.SelEnd(), 5);
}

// The empty cell puts the caret at 20, one past the data. Adding one for the caret's byte would
// make the end 21, so it is held at the data length.
TEST(HexLayoutMouse, DragOntoEmptyCellsStaysWithinTheData)
{
    HexLayout layout = MakeLayout(20);
    layout.MouseDown(CellX(HexCell(0, 0)), RowY(2), false);
    layout.MouseMove(CellX(HexCell(6, 1)), RowY(2), true);
    EXPECT_EQ(layout.SelStart(), 16);
    EXPECT_EQ(layout.SelEnd(), 20);
    EXPECT_EQ(layout.CaretOffset(), 20);
}

// ---- Caret ----

TEST(HexLayoutCaret, ShapeAndVisibility)
{
    HexLayout layout = MakeLayout(100, 8, 5);
    EXPECT_TRUE(layout.CaretVisible());
    EXPECT_EQ(layout.CaretRect().width, kCharWidth);
    EXPECT_EQ(layout.CaretRect().x, layout.HexX());

    Click(layout, 1, 2);
    // In the offset column the caret covers the whole offset, 8 cells or 56 pixels, and it shrinks
    // to 4 cells when the offsets become narrow.
    EXPECT_EQ(layout.CaretRect().width, 8 * kCharWidth);
    EXPECT_EQ(layout.CaretRect().y, 2 * kLineHeight);
    layout.SetOptions(true, true, true, false);
    layout.RecalcLayout();
    EXPECT_EQ(layout.CaretRect().width, 4 * kCharWidth);

    layout.FocusOut();
    EXPECT_FALSE(layout.CaretVisible());
    layout.FocusIn();
    EXPECT_TRUE(layout.CaretVisible());

    // Scrolled out of view, the caret is not shown at all.
    layout.HandleKey(HexKey::Tab, false, false);
    // Ctrl+End scrolls the last byte into view. The thumb then goes back up, which doesn't carry
    // the caret, so the caret stays at 99 outside the five rows shown.
    layout.HandleKey(HexKey::End, false, true);
    EXPECT_TRUE(layout.CaretVisible());
    layout.ScrollRows(ScrollCode::ThumbTrack, 0);
    EXPECT_EQ(layout.CaretOffset(), 99);
    EXPECT_FALSE(layout.CaretVisible());
}

} // namespace
