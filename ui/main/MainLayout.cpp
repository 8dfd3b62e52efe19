// The main window's layout arithmetic.
#include "ui/main/MainLayout.h"

#include <algorithm>

MainLayout ComputeMainLayout(QSize client, bool hexVisible)
{
    constexpr int kMargin = 7;
    constexpr int kHexHeight = 143;
    const int w = client.width();
    const int h = client.height();
    MainLayout layout;
    if (!hexVisible) {
        layout.list = QRect(kMargin, kMargin, std::max(0, w - 2 * kMargin), std::max(0, h - 2 * kMargin));
        return layout;
    }
    layout.list = QRect(kMargin, kMargin, std::max(0, w - 2 * kMargin), std::max(0, h - 164));
    layout.hex = QRect(kMargin, h - 150, std::max(0, w - 2 * kMargin), kHexHeight);
    return layout;
}

QSize MinimumClientSize(int headingHeight, int rowHeight, int scrollBarHeight)
{
    // 164 pixels go to the margins and the hex view; the list's frame takes a pixel above and below.
    return QSize(kMinimumListWidth + 14, 164 + headingHeight + kMinimumRows * rowHeight + scrollBarHeight + 2);
}

int HexBytesPerRow(int outerWidth)
{
    const int count = ((outerWidth - 14) * 70 / 100) / 18 - 5;
    return std::clamp(count, 1, 85);
}

int FittedColumnWidth(int designWidth, int sampleAdvance)
{
    constexpr int kCellMargins = 12;
    return std::max(designWidth, sampleAdvance + kCellMargins);
}
