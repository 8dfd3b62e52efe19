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

// The hex view's bytes per row for a window outerWidth pixels wide (frame included):
// ((W - 14) * 70 / 100) / 18 - 5 in integer arithmetic, clamped to what the view accepts (1..85).
int HexBytesPerRow(int outerWidth);
