// Tests of the main window's layout arithmetic.
#include <gtest/gtest.h>

#include "ui/main/MainLayout.h"

namespace {

// Checks the layout arithmetic on plain numbers, without a window: sizes go in, and rectangles, a
// byte count or a column width come out. The minimum size is fed back into ComputeMainLayout, so
// the two have to agree.
TEST(HexBytesPerRowTest, FollowsTheOuterWidthWithinTheViewsRange)
{
    struct Case {
        int width;
        int expected;
    };
    // Zero and negative widths still give 1 byte, and 5000 gives no more than 2353 does, 85.
    const Case cases[] = {{700, 21}, {500, 13}, {169, 1}, {168, 1}, {0, 1}, {-50, 1},
                          {2353, 85}, {2354, 85}, {5000, 85}, {200, 2}, {300, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(HexBytesPerRow(c.width), c.expected) << "width " << c.width;
}

TEST(ComputeMainLayoutTest, HiddenHexViewLeavesTheListTheClientLessMargins)
{
    const MainLayout layout = ComputeMainLayout(QSize(640, 400), false);
    EXPECT_EQ(layout.list, QRect(7, 7, 626, 386));
    EXPECT_TRUE(layout.hex.isEmpty());
}

TEST(ComputeMainLayoutTest, ShownHexViewKeeps143PixelsAtTheBottom)
{
    for (const int height : {300, 500, 900}) {
        const MainLayout layout = ComputeMainLayout(QSize(700, height), true);
        // 164 is three margins of 7 plus the hex view's 143. At height 300 the list is 136 high
        // and the hex view starts at 150.
        EXPECT_EQ(layout.list, QRect(7, 7, 686, height - 164));
        EXPECT_EQ(layout.hex, QRect(7, height - 150, 686, 143));
        // QRect::bottom() is the last row inside the rectangle, hence the + 1.
        EXPECT_EQ(layout.list.bottom() + 1 + 7, layout.hex.top()) << "7 pixels between list and hex view";
        EXPECT_EQ(height - (layout.hex.bottom() + 1), 7) << "7 pixels below the hex view";
    }
}

TEST(ComputeMainLayoutTest, TheMinimumClientLeavesTheListItsHeadingAndThreeRowsBesideTheHexView)
{
    for (const auto& [heading, row] : {std::pair{20, 18}, std::pair{31, 25}}) {
        const QSize minimum = MinimumClientSize(heading, row, 15);
        const MainLayout layout = ComputeMainLayout(minimum, true);
        EXPECT_EQ(layout.list.height(), heading + 3 * row + 15 + 2) << heading << "/" << row;
        EXPECT_EQ(layout.list.width(), kMinimumListWidth);
        EXPECT_GE(HexBytesPerRow(minimum.width()), 8) << "the hex view still shows a useful row";
        EXPECT_EQ(layout.hex.height(), 143);
    }
}

TEST(ComputeMainLayoutTest, TinyClientNeverGivesNegativeSizes)
{
    // Both sizes are smaller than the fixed parts: 10 - 14 would give a width of -4.
    const MainLayout layout = ComputeMainLayout(QSize(10, 20), true);
    EXPECT_GE(layout.list.width(), 0);
    EXPECT_GE(layout.list.height(), 0);
    EXPECT_GE(layout.hex.width(), 0);
}

TEST(FittedColumnWidthTest, KeepsTheDesignedWidthUnlessTheTextNeedsMore)
{
    EXPECT_EQ(FittedColumnWidth(50, 30), 50);
    // The text needs 12 pixels beyond its own width: 38 + 12 still fits in 50, while 39 + 12 asks
    // for 51.
    EXPECT_EQ(FittedColumnWidth(50, 38), 50);
    EXPECT_EQ(FittedColumnWidth(50, 39), 51);
    EXPECT_EQ(FittedColumnWidth(120, 140), 152);
}

}  // namespace
