// State and arithmetic of the hex view: layout, scrolling, caret, selection, keys and mouse, without any widget.
#pragma once

#include "ui/hexview/HexTypes.h"

#include <algorithm>
#include <string>
#include <vector>

class HexLayout {
public:
    static constexpr int kMinBytesPerRow = 1;
    static constexpr int kMaxBytesPerRow = 85;

    // Content and options.
    void SetData(const unsigned char* data, int count);
    void SetOptions(bool showOffsets, bool showHex, bool showText, bool wideOffsets);
    // The bytes per row asked for; the view shows fewer where that many would not fit its width.
    void SetBytesPerRow(int count);
    void SetClientSize(int width, int height);
    void SetMetrics(int charWidth, int lineHeight);
    void SetDragDistance(int pixels);

    // How many bytes per row fit a client clientWidth pixels wide: the offset column, then three
    // cells per byte for the hex column and one for the text column, charWidth pixels a cell;
    // at least kMinBytesPerRow, at most kMaxBytesPerRow.
    static int FittingBytesPerRow(int clientWidth, int charWidth, bool showOffsets, bool wideOffsets, bool showHex,
                                  bool showText);

    // Recomputes columns, rows per page and the caret cell; does nothing without data.
    void RecalcLayout();
    // Runs RecalcLayout when something it depends on changed.
    void EnsureLayout();

    // Operations on the view.
    HexEffects ScrollRows(ScrollCode code, int position = 0);
    void PlaceCaret();
    HexEffects MoveCaret(int dx, int dy);
    bool HitTest(int x, int y);
    HexEffects SetSelection(int start, int end);

    // Input forwarded by the widget. All of them do nothing while no data is held.
    HexEffects HandleKey(HexKey key, bool shift, bool ctrl);
    HexEffects MouseDown(int x, int y, bool shift);
    HexEffects MouseMove(int x, int y, bool leftHeld);
    HexEffects MouseUp();
    HexEffects FocusIn();
    HexEffects FocusOut();

    // Editing access for HexEditor: the buffer (the layout is then recomputed at the next paint), the
    // caret's offset and the first row shown (both kept within the data), and the caret's visibility.
    std::vector<unsigned char>& EditData()
    {
        layoutDirty_ = true;
        return data_;
    }
    void SetCaretOffset(int offset) { caretOffset_ = ClampToLength(offset); }
    void SetTopOffset(int offset) { topOffset_ = std::max(0, offset - offset % bytesPerRow_); }
    void HideCaret() { caretShown_ = false; }

    // State.
    bool HasData() const { return hasData_; }
    const std::vector<unsigned char>& Data() const { return data_; }
    int Length() const { return static_cast<int>(data_.size()); }
    int TopOffset() const { return topOffset_; }
    int CaretOffset() const { return caretOffset_; }
    CaretArea Area() const { return caretArea_; }
    int SelStart() const { return selStart_; }
    int SelEnd() const { return selEnd_; }
    bool HasSelection() const { return selStart_ != -1 && selEnd_ != -1; }
    int BytesPerRow() const { return bytesPerRow_; }
    int RequestedBytesPerRow() const { return requestedBytesPerRow_; }
    int LinesPerPage() const { return linesPerPage_; }
    bool ShowOffsets() const { return showOffsets_; }
    bool ShowHex() const { return showHex_; }
    bool ShowText() const { return showText_; }
    bool WideOffsets() const { return wideOffsets_; }
    bool CaretScrolling() const { return caretScrolling_; }
    bool PartialLastRow() const { return partialLastRow_; }
    bool LayoutDirty() const { return layoutDirty_; }
    bool Dragging() const { return dragging_; }
    int LineHeight() const { return lineHeight_; }
    int CharWidth() const { return charWidth_; }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    int OffsetX() const { return offsetX_; }
    int HexX() const { return hexX_; }
    int TextX() const { return textX_; }
    int CaretX() const { return caretX_; }
    int CaretY() const { return caretY_; }

    // What a paint needs.
    int VisibleRows() const;
    std::string OffsetText(int offset) const;
    std::string HexCells(int rowOffset) const;
    std::string TextCells(int rowOffset) const;
    HexColumn HighlightColumn() const;
    bool IsHighlighted(HexColumn column, int offset) const;
    std::vector<HexRun> PaintRuns() const;
    HexScrollBarState VerticalScrollBar() const;
    HexRect CaretRect() const;
    bool CaretVisible() const;

private:
    int RowCount() const;
    int MaxTopOffset() const;
    int ClampToLength(int offset) const;
    bool InByteColumn() const;
    // Sets the bytes per row to the requested count, or fewer where the client is too narrow.
    void FitBytesPerRow();
    void AddRuns(std::vector<HexRun>& runs, int x, int y, const std::string& cells, int cellChars,
                 int rowOffset, HexColumn column) const;

    std::vector<unsigned char> data_;
    bool hasData_ = false;
    int topOffset_ = 0;
    int caretOffset_ = 0;
    CaretArea caretArea_ = AreaOffset;
    int selStart_ = -1;
    int selEnd_ = -1;
    int bytesPerRow_ = 8;
    int requestedBytesPerRow_ = 8;
    int linesPerPage_ = 1;
    bool showOffsets_ = true;
    bool showText_ = true;
    bool showHex_ = true;
    bool wideOffsets_ = true;
    bool caretScrolling_ = false;
    bool partialLastRow_ = true;
    int lineHeight_ = 1;
    int charWidth_ = 1;
    bool layoutDirty_ = true;
    int offsetX_ = 0;
    int hexX_ = 0;
    int textX_ = 0;
    int caretX_ = 0;
    int caretY_ = 0;

    int clientWidth_ = 0;
    int clientHeight_ = 0;
    bool caretShown_ = true;
    bool dragPending_ = false;
    bool dragging_ = false;
    int pressX_ = 0;
    int pressY_ = 0;
    int dragDistance_ = 4;
};
