// The row watch's test: is the pointer within 20 pixels above or below the selected row?
#pragma once

#include <QPoint>
#include <QRect>

// rowOnScreen is the selected row's rectangle in screen coordinates.
bool PointerNearRow(const QRect& rowOnScreen, const QPoint& pointer);
