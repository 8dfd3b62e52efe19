// The row watch's neighbourhood of the selected row.
#include "ui/main/RowWatch.h"

bool PointerNearRow(const QRect& rowOnScreen, const QPoint& pointer)
{
    constexpr int kReach = 20;
    return rowOnScreen.adjusted(0, -kReach, 0, kReach).contains(pointer);
}
