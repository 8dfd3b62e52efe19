// Placement of the packet list and the hex view in the main window's client area.
#pragma once

#include <QRect>
#include <QSize>

struct MainLayout {
    QRect list;
    QRect hex;  // empty while the hex view is hidden
};

// Margins of 7 pixels; a shown hex view is 143 pixels high at the bottom, 7 pixels below the list.
MainLayout ComputeMainLayout(QSize client, bool hexVisible);

// The smallest client area that keeps the list usable with the hex view open: its heading,
// kMinimumRows rows and the horizontal scroll bar the narrow list then shows above the hex view,
// and kMinimumListWidth pixels across (the first columns).
inline constexpr int kMinimumRows = 3;
inline constexpr int kMinimumListWidth = 360;
QSize MinimumClientSize(int headingHeight, int rowHeight, int scrollBarHeight);

// The hex view's bytes per row for a window outerWidth pixels wide (frame included):
// ((W - 14) * 70 / 100) / 18 - 5 in integer arithmetic, clamped to what the view accepts (1..85).
int HexBytesPerRow(int outerWidth);
// A column's width: its designed width, or wider when the text it must show (sampleAdvance
// pixels in the list's font) would not fit with the cell's margins.
int FittedColumnWidth(int designWidth, int sampleAdvance);
