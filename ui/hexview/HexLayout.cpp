// State and arithmetic of the hex view: layout, scrolling, caret, selection, keys and mouse.
#include "ui/hexview/HexLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Division that rounds towards minus infinity, so positions above or left of the view stay negative.
int FloorDiv(int value, int divisor)
{
    const int quotient = value / divisor;
    // Plain division rounds towards zero, so -6 / 16 would give row 0. The nonzero remainder and
    // differing signs lower it to -1, the row above the view.
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

bool IsPrintable(unsigned char byte) { return byte >= 32 && byte <= 126; }

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Turns the caret-scrolling flag on for the handling of one key and off again afterwards.
class CaretScrollingScope {
public:
    // Must not outlive the flag it refers to. MoveCaret also clears the flag when it finishes, so
    // the destructor covers the paths that never get that far.
    explicit CaretScrollingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~CaretScrollingScope() { flag_ = false; }
    CaretScrollingScope(const CaretScrollingScope&) = delete;
    CaretScrollingScope& operator=(const CaretScrollingScope&) = delete;

private:
    bool& flag_;
};

} // namespace

// Replaces the data and puts caret, selection, scrolling and any mouse drag back to their start.
// Column options, row width and client size stay as they were. Empty data still counts as data
// being present.
void HexLayout::SetData(const unsigned char* data, int count)
{
    if (data == nullptr || count < 0) {
        count = 0;
    }
    // The bytes are copied, so the caller's buffer need not outlive this call. For null the count
    // is 0 and the range is empty.
    data_.assign(data, data + count);
    hasData_ = true;
    selStart_ = -1;
    selEnd_ = -1;
    caretOffset_ = 0;
    caretX_ = 0;
    caretY_ = 0;
    caretArea_ = AreaHexHigh;
    topOffset_ = 0;
    caretShown_ = true;
    dragPending_ = false;
    dragging_ = false;
    // The layout is not computed here but by the next EnsureLayout, so several setters in a row
    // cost one recalculation.
    layoutDirty_ = true;
}

void HexLayout::SetOptions(bool showOffsets, bool showHex, bool showText, bool wideOffsets)
{
    showOffsets_ = showOffsets;
    showHex_ = showHex;
    showText_ = showText;
    wideOffsets_ = wideOffsets;
    // Which columns are shown decides how many bytes fit in a row, so the fit is redone after the
    // options are stored. The dirty flag is still set below, because FitBytesPerRow returns early
    // when the count is unchanged although the columns have moved.
    FitBytesPerRow();
    layoutDirty_ = true;
}

void HexLayout::SetBytesPerRow(int count)
{
    // The layout divides by the count and one hex row must stay within 255 characters.
    requestedBytesPerRow_ = std::clamp(count, kMinBytesPerRow, kMaxBytesPerRow);
    FitBytesPerRow();
    layoutDirty_ = true;
}

// Works in whole character cells: a byte takes three in the hex column (two digits and a blank)
// and one in the text column. A width of 640 with characters of 8 gives 80 cells; less 5 for short
// offsets leaves 75, and 75 / 4 is 18 bytes before clamping.
int HexLayout::FittingBytesPerRow(int clientWidth, int charWidth, bool showOffsets, bool wideOffsets, bool showHex,
                                  bool showText)
{
    const int cellsPerByte = (showHex ? 3 : 0) + (showText ? 1 : 0);
    if (cellsPerByte == 0) {
        return kMaxBytesPerRow;
    }
    // The four or eight digits plus one blank that separates them from the next column.
    // RecalcLayout uses the same numbers for hexX_, so the two must change together.
    const int offsetCells = showOffsets ? (wideOffsets ? 9 : 5) : 0;
    const int cells = std::max(0, clientWidth) / std::max(1, charWidth) - offsetCells;
    return std::clamp(cells / cellsPerByte, kMinBytesPerRow, kMaxBytesPerRow);
}

// The requested count is kept apart from the count in use, so a row that shrank with the window
// grows back when the window widens again.
void HexLayout::FitBytesPerRow()
{
    // A client not sized yet (width 0) takes the count as asked.
    const int fitting = clientWidth_ > 0 ? FittingBytesPerRow(clientWidth_, charWidth_, showOffsets_, wideOffsets_,
                                                              showHex_, showText_)
                                         : kMaxBytesPerRow;
    const int count = std::min(requestedBytesPerRow_, fitting);
    if (count == bytesPerRow_) {
        return;
    }
    // The top offset is then rounded down to the new row width: a top of 40 with 16 bytes per row
    // becomes 32.
    bytesPerRow_ = count;
    // Keep rows starting at multiples of the row width, which Home, End and the offsets rely on.
    topOffset_ -= topOffset_ % bytesPerRow_;
    layoutDirty_ = true;
}

void HexLayout::SetClientSize(int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    // An unchanged size does nothing, so repeated calls with the same size do not force a new
    // layout.
    if (width != clientWidth_ || height != clientHeight_) {
        clientWidth_ = width;
        clientHeight_ = height;
        FitBytesPerRow();
        layoutDirty_ = true;
    }
}

// Both values are used as divisors throughout the layout, so neither may drop below 1.
void HexLayout::SetMetrics(int charWidth, int lineHeight)
{
    charWidth_ = std::max(1, charWidth);
    lineHeight_ = std::max(1, lineHeight);
    FitBytesPerRow();
    layoutDirty_ = true;
}

// At least one pixel, so that a move event at the very point of the press does not start a drag.
void HexLayout::SetDragDistance(int pixels) { dragDistance_ = std::max(1, pixels); }

// Derives the column positions and the page height from options, metrics and client size. Without
// data it leaves the layout dirty, so the work is done once data arrives.
void HexLayout::RecalcLayout()
{
    if (!hasData_) {
        return;
    }
    const int length = Length();
    offsetX_ = 0;
    // With characters 8 wide, long offsets and 16 bytes per row, hexX_ is 72 and textX_ is 72 + 16
    // * 3 * 8 = 456. A hidden column takes no width, so the next one starts in its place.
    hexX_ = showOffsets_ ? (wideOffsets_ ? 9 : 5) * charWidth_ : 0;
    textX_ = hexX_ + (showHex_ ? bytesPerRow_ * 3 * charWidth_ : 0);

    // Counts whole rows; a row cut off at the bottom edge is not part of the page.
    linesPerPage_ = clientHeight_ / lineHeight_;
    partialLastRow_ = false;
    if (length < bytesPerRow_ * linesPerPage_) {
        // All data fits in the window.
        linesPerPage_ = (length + bytesPerRow_ / 2) / bytesPerRow_;
        if (length % bytesPerRow_ != 0) {
            ++linesPerPage_;
            partialLastRow_ = true;
        }
    }
    layoutDirty_ = false;
    // The caret's pixel position depends on the columns just computed, so it is refreshed last.
    PlaceCaret();
}

// Call this before using linesPerPage_ or the column positions. The const methods that paint
// cannot do it themselves and read whatever was computed last.
void HexLayout::EnsureLayout()
{
    if (layoutDirty_) {
        RecalcLayout();
    }
}

// Rounds up, so a partly filled last row counts: 33 bytes at 16 per row make 48 / 16 = 3 rows.
// Empty data has none.
int HexLayout::RowCount() const { return (Length() + bytesPerRow_ - 1) / bytesPerRow_; }

// The first offset of the last page: the row at which the last row of data is the page's last row.
int HexLayout::MaxTopOffset() const { return std::max(0, RowCount() - linesPerPage_) * bytesPerRow_; }

// The length itself is allowed, because a selection end is exclusive and the caret may stand just
// after the last byte.
int HexLayout::ClampToLength(int offset) const { return std::clamp(offset, 0, Length()); }

bool HexLayout::InByteColumn() const { return caretArea_ != AreaOffset; }

// Position is a row number and is read for ThumbTrack alone. The top offset changes in whole rows,
// and the caret's pixel position is recomputed even when nothing scrolled.
HexEffects HexLayout::ScrollRows(ScrollCode code, int position)
{
    HexEffects effects;
    if (!hasData_) {
        return effects;
    }
    EnsureLayout();
    const int length = Length();
    const int page = linesPerPage_ * bytesPerRow_;
    const int before = topOffset_;
    switch (code) {
    case ScrollCode::LineUp:
        if (topOffset_ > 0) {
            topOffset_ = std::max(0, topOffset_ - bytesPerRow_);
        }
        break;
    case ScrollCode::LineDown:
        // True while there is data below the page. With 100 bytes, 16 per row and 4 rows per page,
        // the page is 64 bytes: a top of 32 is below 36 and moves to 48, where scrolling stops.
        // That is also what MaxTopOffset gives.
        if (topOffset_ < length - page) {
            topOffset_ += bytesPerRow_;
        }
        break;
    case ScrollCode::PageUp:
        if (topOffset_ > 0) {
            topOffset_ = std::max(0, topOffset_ - page);
        }
        break;
    case ScrollCode::PageDown:
        // Stops at the last page, row-aligned like a line-by-line scroll would be.
        if (topOffset_ < length - page) {
            topOffset_ = std::min(topOffset_ + page, MaxTopOffset());
        }
        break;
    case ScrollCode::ThumbTrack:
        // Clamped as a row and multiplied afterwards, so the top always lands on the start of a
        // row whatever position is passed.
        topOffset_ = std::clamp(position, 0, MaxTopOffset() / bytesPerRow_) * bytesPerRow_;
        break;
    case ScrollCode::Other:
        break;
    }
    if (topOffset_ != before) {
        effects.repaint = true;
    }
    // Scrolling down from 0 to 16 takes a caret at 10 to 26, while scrolling up leaves it. During
    // a key the flag suppresses this, since MoveCaret has already chosen the caret's offset and
    // would see it shifted twice. The inner max keeps a caret that stands after the last byte from
    // being pulled back.
    if (!caretScrolling_ && topOffset_ > before) {
        // The caret travels down with the view, but never past the last byte it could stand on.
        caretOffset_ = std::min(caretOffset_ + (topOffset_ - before), std::max(caretOffset_, length - 1));
    }
    PlaceCaret();
    effects.caretMoved = true;
    return effects;
}

// Turns the caret's offset into pixels relative to the top row, and also works for a caret outside
// the view. With a top of 16 and the caret at 10, relative is -6, so the row is -1 and the column
// 10; the negative y then makes CaretVisible report false.
void HexLayout::PlaceCaret()
{
    const int relative = caretOffset_ - topOffset_;
    const int row = FloorDiv(relative, bytesPerRow_);
    const int column = relative - row * bytesPerRow_;
    switch (caretArea_) {
    case AreaOffset:
        caretX_ = 0;
        break;
    case AreaText:
        caretX_ = textX_ + column * charWidth_;
        break;
    case AreaHexHigh:
        caretX_ = hexX_ + 3 * column * charWidth_;
        break;
    case AreaHexLow:
        caretX_ = hexX_ + (3 * column + 1) * charWidth_;
        break;
    }
    caretY_ = row * lineHeight_;
}

// Moves by dx steps and dy rows. In the hex column a byte has two stops, one for each digit, so a
// horizontal step switches the digit and changes the offset only when it crosses to another byte.
// HandleKey also calls this with (0, 0) just to bring the caret into view.
HexEffects HexLayout::MoveCaret(int dx, int dy)
{
    HexEffects effects;
    if (!hasData_ || caretArea_ == AreaOffset) {
        return effects;
    }
    EnsureLayout();
    const int before = caretOffset_;
    int offset = caretOffset_;
    switch (caretArea_) {
    case AreaText:
        offset += dx + dy * bytesPerRow_;
        break;
    case AreaHexHigh:
        if (dx != 0) {
            caretArea_ = AreaHexLow;
            // Left from a first digit goes to the second digit of the byte before; right stays on
            // the same byte.
            if (dx == -1) {
                offset -= 1;
            }
        }
        offset += dy * bytesPerRow_;
        break;
    case AreaHexLow:
        if (dx != 0) {
            caretArea_ = AreaHexHigh;
            // Right from a second digit goes to the first digit of the next byte; left stays on
            // the same byte.
            if (dx == +1) {
                offset += 1;
            }
        }
        offset += dy * bytesPerRow_;
        break;
    case AreaOffset:
        break;
    }
    if (offset < 0) {
        offset = 0;
    }
    if (offset >= Length()) {
        // A move onto or past the end is taken back: the caret keeps the byte it stood on.
        // (Subtracting the requested move instead could leave the data when the caret stood at the end.)
        offset = before;
    }
    caretOffset_ = offset;
    // Follows the caret by at most one row, and only while HandleKey has the flag on. The flag
    // must still be set during these calls, or ScrollRows would move the caret along with the
    // view.
    if (caretScrolling_) {
        if (caretOffset_ < topOffset_) {
            effects |= ScrollRows(ScrollCode::LineUp);
        } else if (caretOffset_ >= topOffset_ + linesPerPage_ * bytesPerRow_) {
            effects |= ScrollRows(ScrollCode::LineDown);
        }
    }
    caretScrolling_ = false;
    PlaceCaret();
    effects.caretMoved = true;
    return effects;
}

// On a hit this moves the caret to the cell under the point and sets its column; on a miss it
// changes neither. Callers that need the old caret must save it first.
bool HexLayout::HitTest(int x, int y)
{
    if (!hasData_) {
        return false;
    }
    EnsureLayout();
    const int length = Length();
    const int row = FloorDiv(y, lineHeight_);
    // A row equal to linesPerPage_ is accepted, so the row cut off at the bottom edge can be
    // clicked. So is a row that starts exactly at the length, which lets a click reach the place
    // after the last byte when the last row is full.
    if (row < 0 || row > linesPerPage_ || topOffset_ + row * bytesPerRow_ > length) {
        return false;
    }
    const int rowStart = topOffset_ + row * bytesPerRow_;
    // 0-based number of the character cell under the pointer; left of the view counts as the first cell.
    const int c = std::max(0, FloorDiv(x, charWidth_));
    const int cell = c + 1;

    // Counts the digits without the blank behind them. That blank falls through to the hex column
    // below, where it is cell -1 and selects the first byte.
    if (showOffsets_ && cell <= (wideOffsets_ ? 8 : 4)) {
        caretArea_ = AreaOffset;
        caretOffset_ = rowStart;
        PlaceCaret();
        return true;
    }
    if (showHex_) {
        // Cell number within the hex column. Cell 7 is 7 / 3 = byte 2 with remainder 1, its second
        // digit; cell 8 is the blank after it and goes to byte 3.
        const int q = c - hexX_ / charWidth_;
        // The blank after the row's last byte is left out. With 16 bytes the last accepted cell is
        // 46; cell 47 would round on to byte 16, which belongs to the next row, so it goes to the
        // text column instead.
        if (q >= -1 && q <= 3 * bytesPerRow_ - 2) {
            int byte = 0;
            CaretArea area = AreaHexHigh;
            if (q >= 0) {
                byte = q / 3;
                if (q % 3 == 1) {
                    area = AreaHexLow;
                } else if (q % 3 == 2) {
                    byte += 1; // the blank after a byte belongs to the next byte's first digit
                }
            }
            caretArea_ = area;
            // A cell of the last row that holds no byte puts the caret just after the last byte.
            caretOffset_ = std::min(rowStart + byte, length);
            PlaceCaret();
            return true;
        }
    }
    if (showText_ && cell <= textX_ / charWidth_ + bytesPerRow_) {
        // A click on the character of byte j puts the caret on byte j (the blank before the
        // column counts as byte 0), so typing overwrites the character that was clicked.
        const int byte = std::max(0, c - textX_ / charWidth_);
        caretArea_ = AreaText;
        caretOffset_ = std::min(rowStart + byte, length);
        PlaceCaret();
        return true;
    }
    return false;
}

// A negative start or end clears the selection. Otherwise the two are stored in the order given,
// so start may be the larger one; code that reads the range has to sort them first.
HexEffects HexLayout::SetSelection(int start, int end)
{
    if (start < 0 || end < 0) {
        selStart_ = -1;
        selEnd_ = -1;
    } else {
        selStart_ = ClampToLength(start);
        selEnd_ = ClampToLength(end);
    }
    caretShown_ = true;
    HexEffects effects;
    effects.repaint = true;
    effects.caretMoved = true;
    return effects;
}

HexEffects HexLayout::HandleKey(HexKey key, bool shift, bool ctrl)
{
    HexEffects effects;
    if (!hasData_) {
        return effects;
    }
    EnsureLayout();
    const int length = Length();
    // Lets the view follow the caret for this key. MoveCaret switches the flag off when done, so
    // just the first MoveCaret of a key can scroll.
    const CaretScrollingScope scope(caretScrolling_);

    // Handled before the selection code, so changing the column keeps the selection. From the
    // offset or text column it goes to the first hex digit, from the hex column to the text.
    if (key == HexKey::Tab) {
        caretArea_ = (caretArea_ == AreaOffset || caretArea_ == AreaText) ? AreaHexHigh : AreaText;
        effects |= MoveCaret(0, 0);
        PlaceCaret();
        effects.caretMoved = true;
        return effects;
    }

    if (shift) {
        // The start is fixed by the first shifted key, before the caret moves, and stays put while
        // further shifted keys move the end.
        if (!HasSelection()) {
            selStart_ = caretOffset_;
        }
    } else {
        effects |= SetSelection(-1, -1);
    }

    // Right and Down extend a selection in the hex column up to and including the caret's byte.
    bool inclusiveEnd = false;
    // Stays 0 for empty data, where length - 1 would be negative.
    const int lastByte = std::max(0, length - 1);
    switch (key) {
    case HexKey::Left:
        effects |= MoveCaret(-1, 0);
        break;
    case HexKey::Right:
        effects |= MoveCaret(+1, 0);
        inclusiveEnd = true;
        break;
    case HexKey::Up:
        effects |= MoveCaret(0, -1);
        break;
    case HexKey::Down:
        effects |= MoveCaret(0, +1);
        inclusiveEnd = true;
        break;
    case HexKey::PageUp:
        effects |= ScrollRows(ScrollCode::PageUp);
        effects |= MoveCaret(0, 0);
        break;
    case HexKey::PageDown:
        effects |= ScrollRows(ScrollCode::PageDown);
        effects |= MoveCaret(0, 0);
        break;
    case HexKey::Home:
        if (ctrl) {
            effects |= ScrollRows(ScrollCode::ThumbTrack, 0);
            caretOffset_ = 0;
        } else {
            // Rows start at multiples of the row width, so rounding down finds the start of the
            // row: 37 at 16 per row gives 32.
            caretOffset_ = bytesPerRow_ * (caretOffset_ / bytesPerRow_);
        }
        effects |= MoveCaret(0, 0);
        break;
    case HexKey::End:
        if (ctrl) {
            caretOffset_ = lastByte;
            // Rounding to the nearest row can come out one row short, which the MoveCaret below
            // makes up. With 100 bytes, 16 per row and 4 rows, 108 / 16 - 4 is row 2, a top of 32.
            // The caret at 99 lies past 32 + 64, so one LineDown brings the top to 48.
            const int lastPage = (length + bytesPerRow_ / 2) / bytesPerRow_ - linesPerPage_;
            effects |= ScrollRows(ScrollCode::ThumbTrack, (partialLastRow_ && !shift) ? 0 : lastPage);
        } else {
            // The last byte of the row, or of the data if the row is not full: 37 at 16 per row
            // gives 16 * 3 - 1 = 47.
            caretOffset_ = std::min(bytesPerRow_ * (caretOffset_ / bytesPerRow_ + 1) - 1, lastByte);
        }
        effects |= MoveCaret(0, 0);
        break;
    case HexKey::Tab:
        break;
    }

    if (shift) {
        const bool hexColumn = caretArea_ == AreaHexHigh || caretArea_ == AreaHexLow;
        // The end is exclusive. Shift+Right on the first digit of byte 4 moves to its second
        // digit, so the offset stays 4 and the added 1 selects the byte. In the text column the
        // caret has already moved to 5, which is the right end as it is.
        selEnd_ = ClampToLength(caretOffset_ + ((inclusiveEnd && hexColumn) ? 1 : 0));
        effects.repaint = true;
    }
    // Keys that set the offset directly (Home, End) still need the caret cell to follow.
    PlaceCaret();
    effects.caretMoved = true;
    return effects;
}

// A plain press places the caret and only prepares a drag, which MouseMove starts later. A press
// with Shift selects at once and counts as dragging from the beginning.
HexEffects HexLayout::MouseDown(int x, int y, bool shift)
{
    HexEffects effects;
    if (!hasData_) {
        return effects;
    }
    EnsureLayout();
    dragPending_ = false;
    dragging_ = false;
    // Saved because HitTest overwrites the caret, and the old place is where a Shift selection
    // starts.
    const int before = caretOffset_;
    if (!HitTest(x, y)) {
        // A miss leaves a shift-extended selection alone rather than leaving it half set.
        if (!shift && HasSelection()) {
            effects |= SetSelection(-1, -1);
        }
        return effects;
    }
    effects.caretMoved = true;
    if (shift) {
        // Selection from the caret's place before the click to the cell clicked, that cell included.
        selStart_ = before;
        selEnd_ = ClampToLength(caretOffset_ + (InByteColumn() ? 1 : 0));
        caretShown_ = false;
        dragging_ = true;
        effects.repaint = true;
        return effects;
    }
    if (HasSelection()) {
        effects |= SetSelection(-1, -1);
    }
    // The press point is kept to measure how far the pointer has moved before a drag begins.
    dragPending_ = true;
    pressX_ = x;
    pressY_ = y;
    caretShown_ = true;
    return effects;
}

HexEffects HexLayout::MouseMove(int x, int y, bool leftHeld)
{
    HexEffects effects;
    if (!hasData_ || !leftHeld) {
        return effects;
    }
    EnsureLayout();
    if (dragPending_) {
        // Horizontal and vertical distance are added up. With a distance of 10, a move of 6 and 3
        // is still a click, while 6 and 4 starts the drag.
        if (std::abs(x - pressX_) + std::abs(y - pressY_) < dragDistance_) {
            return effects;
        }
        // A drag begins at the byte that was pressed.
        dragPending_ = false;
        dragging_ = true;
        selStart_ = caretOffset_;
        selEnd_ = caretOffset_;
        effects.captureMouse = true;
    }
    if (!HasSelection()) {
        return effects;
    }
    // Outside the view, a call scrolls by one row, so continued scrolling needs repeated calls.
    // Pulling y back inside lets HitTest find the edge row and extend the selection to it.
    if (y < 0) {
        effects |= ScrollRows(ScrollCode::LineUp);
        y = 0;
    } else if (y >= clientHeight_) {
        effects |= ScrollRows(ScrollCode::LineDown);
        y = std::max(0, clientHeight_ - 1);
    }
    // Compared afterwards, so moving within the same byte asks for no repaint. A scroll has
    // already requested its own.
    const int before = selEnd_;
    if (HitTest(x, y)) {
        // The end follows the pointer and includes the byte under it, in the hex and the text column.
        selEnd_ = ClampToLength(caretOffset_ + (InByteColumn() ? 1 : 0));
    }
    caretShown_ = false;
    effects.caretMoved = true;
    if (selEnd_ != before) {
        effects.repaint = true;
    }
    return effects;
}

// Ends the drag but leaves the selection in place. A release without a drag or a selection asks
// for no mouse release.
HexEffects HexLayout::MouseUp()
{
    HexEffects effects;
    dragPending_ = false;
    if (dragging_ || HasSelection()) {
        effects.releaseMouse = true;
    }
    dragging_ = false;
    return effects;
}

HexEffects HexLayout::FocusIn()
{
    HexEffects effects;
    // With a selection the caret stays hidden, as it was left at the end of the drag.
    if (hasData_ && !HasSelection()) {
        caretShown_ = true;
        effects.caretMoved = true;
    }
    return effects;
}

HexEffects HexLayout::FocusOut()
{
    HexEffects effects;
    caretShown_ = false;
    effects.caretMoved = true;
    return effects;
}

// Counts rows to paint: whole rows that fit in the client, limited to the rows of data from the
// top offset on. The row count rounds up, so a partly filled last row is painted.
int HexLayout::VisibleRows() const
{
    if (!hasData_ || topOffset_ >= Length()) {
        return 0;
    }
    const int wholeRows = clientHeight_ / lineHeight_;
    const int dataRows = (Length() - topOffset_ + bytesPerRow_ - 1) / bytesPerRow_;
    return std::min(wholeRows, dataRows);
}

std::string HexLayout::OffsetText(int offset) const
{
    char text[24];
    // The width is a minimum, so short offsets grow rather than being cut: 416 prints as 01A0,
    // 65536 as 10000. The cast matches the l in the format, and the buffer holds the 16 digits of
    // a 64-bit value.
    std::snprintf(text, sizeof text, wideOffsets_ ? "%08lX" : "%04lX", static_cast<unsigned long>(offset));
    return text;
}

std::string HexLayout::HexCells(int rowOffset) const
{
    // Starts as a full row of blanks, so a short last row keeps its width and the gaps between
    // bytes need no extra step. The byte at index 2 of the row fills cells 6 and 7, and cell 8
    // stays blank.
    std::string cells(static_cast<std::size_t>(bytesPerRow_) * 3, ' ');
    const int end = std::min(rowOffset + bytesPerRow_, Length());
    for (int offset = std::max(0, rowOffset); offset < end; ++offset) {
        const unsigned char byte = data_[static_cast<std::size_t>(offset)];
        const auto at = static_cast<std::size_t>(offset - rowOffset) * 3;
        cells[at] = kHexDigits[byte >> 4];
        cells[at + 1] = kHexDigits[byte & 0x0F];
    }
    return cells;
}

// One character per byte and no padding, so the string of a short last row ends with its last
// byte.
std::string HexLayout::TextCells(int rowOffset) const
{
    std::string cells;
    const int end = std::min(rowOffset + bytesPerRow_, Length());
    for (int offset = std::max(0, rowOffset); offset < end; ++offset) {
        const unsigned char byte = data_[static_cast<std::size_t>(offset)];
        cells.push_back(IsPrintable(byte) ? static_cast<char>(byte) : '.');
    }
    return cells;
}

// The selection is shown in the column the caret is in, and nowhere while the caret is in the
// offset column.
HexColumn HexLayout::HighlightColumn() const
{
    switch (caretArea_) {
    case AreaHexHigh:
    case AreaHexLow:
        return HexColumn::Hex;
    case AreaText:
        return HexColumn::Text;
    case AreaOffset:
        break;
    }
    return HexColumn::None;
}

bool HexLayout::IsHighlighted(HexColumn column, int offset) const
{
    if (column == HexColumn::None || column != HighlightColumn() || !HasSelection()) {
        return false;
    }
    // Sorted here because a selection made backwards has its end before its start. The end itself
    // is not highlighted.
    const int first = std::min(selStart_, selEnd_);
    const int end = std::max(selStart_, selEnd_);
    return offset >= first && offset < end && offset < Length();
}

// Splits one row of a column into the parts before, inside and after the selection. For the row at
// 32 with bytes 36 to 39 selected, first is 4 and end is 8, so the hex runs begin at character
// cells 0, 12 and 24.
void HexLayout::AddRuns(std::vector<HexRun>& runs, int x, int y, const std::string& cells, int cellChars,
                        int rowOffset, HexColumn column) const
{
    const int byteCount = static_cast<int>(cells.size()) / cellChars;
    // With both at the byte count, the whole row becomes a single plain run; this is the result
    // when the column shows no selection.
    int first = byteCount;
    int end = byteCount;
    if (column == HighlightColumn() && HasSelection()) {
        first = std::clamp(std::min(selStart_, selEnd_) - rowOffset, 0, byteCount);
        // Using first as the lower bound gives an empty middle part for rows outside the
        // selection, and piece skips empty parts.
        end = std::clamp(std::max(selStart_, selEnd_) - rowOffset, first, byteCount);
    }
    const auto piece = [&](int from, int to, bool highlighted) {
        if (to > from) {
            runs.push_back({x + from * cellChars * charWidth_, y,
                            cells.substr(static_cast<std::size_t>(from * cellChars),
                                         static_cast<std::size_t>((to - from) * cellChars)),
                            highlighted});
        }
    };
    piece(0, first, false);
    piece(first, end, true);
    piece(end, byteCount, false);
}

// Lists what to draw row by row, from left to right. It uses the stored column positions and
// cannot refresh them, so the layout has to be up to date before the call.
std::vector<HexRun> HexLayout::PaintRuns() const
{
    std::vector<HexRun> runs;
    const int rows = VisibleRows();
    for (int k = 0; k < rows; ++k) {
        const int rowOffset = topOffset_ + k * bytesPerRow_;
        const int y = k * lineHeight_;
        if (showOffsets_) {
            runs.push_back({offsetX_, y, OffsetText(rowOffset), false});
        }
        if (showHex_) {
            AddRuns(runs, hexX_, y, HexCells(rowOffset), 3, rowOffset, HexColumn::Hex);
        }
        if (showText_) {
            AddRuns(runs, textX_, y, TextCells(rowOffset), 1, rowOffset, HexColumn::Text);
        }
    }
    return runs;
}

// Counts in rows, the same unit ScrollRows takes as position for ThumbTrack. With 7 rows of data
// and 4 per page, the maximum is 3, the highest row that can be at the top. Data that fits on one
// page disables the bar.
HexScrollBarState HexLayout::VerticalScrollBar() const
{
    HexScrollBarState state;
    if (!hasData_) {
        return state;
    }
    state.maximum = std::max(0, RowCount() - linesPerPage_);
    state.pageStep = std::max(1, linesPerPage_);
    state.position = topOffset_ / bytesPerRow_;
    state.enabled = state.maximum > 0;
    return state;
}

HexRect HexLayout::CaretRect() const
{
    // In the offset column the caret covers all the digits, elsewhere a single character.
    const int width = caretArea_ == AreaOffset ? (wideOffsets_ ? 8 : 4) * charWidth_ : charWidth_;
    return {caretX_, caretY_, width, lineHeight_};
}

// Tests the caret's top left corner, so a caret partly cut off at the right or bottom edge still
// counts as visible.
bool HexLayout::CaretVisible() const
{
    return hasData_ && caretShown_ && caretX_ >= 0 && caretX_ < clientWidth_ && caretY_ >= 0 &&
           caretY_ < clientHeight_;
}
