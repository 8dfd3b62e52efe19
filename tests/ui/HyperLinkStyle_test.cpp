// Tests of the hyperlink's colour choice, style change and fitting to its text.
#include "ui/controls/HyperLinkStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QStyle>

namespace {

using S = HyperLinkStyle;

// Checks the static functions of HyperLinkStyle on plain values, without creating a link widget.
// Tables of inputs and expected results cover the text colour, changes to the style bits and the
// geometry fitted to a text. The contrast function is first checked against known pairs and then
// serves as the measure for Readable, so a failure in both tests is best traced from the contrast
// pairs.
TEST(HyperLinkStyleTest, TextColourByFlags)
{
    struct Case {
        bool hovering, active, visited;
        unsigned style;
        QColor expected;
    };
    // The rows fix an order of precedence: hover if LinkHoverColour is set, then active unless
    // LinkNoActiveColour is set, then visited, then the plain link colour.
    const Case cases[] = {
        {false, false, false, S::kDefaultStyle, S::LinkColour()},
        {false, false, true, S::kDefaultStyle, S::VisitedColour()},
        {false, true, false, S::kDefaultStyle, S::ActiveColour()},
        {false, true, true, S::kDefaultStyle, S::ActiveColour()},
        {true, false, false, S::kDefaultStyle, S::LinkColour()},  // hovering alone changes nothing
        {true, false, false, S::LinkHoverColour, S::HoverColour()},
        {true, true, true, S::LinkHoverColour, S::HoverColour()},  // hover wins over active and visited
        {false, true, false, S::LinkHoverColour, S::ActiveColour()},
        {false, true, false, S::LinkNoActiveColour, S::LinkColour()},
        {false, true, true, S::LinkNoActiveColour, S::VisitedColour()},
        {true, true, false, S::LinkHoverColour | S::LinkNoActiveColour, S::HoverColour()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S::TextColour(c.hovering, c.active, c.visited, c.style), c.expected)
            << "hovering " << c.hovering << " active " << c.active << " visited " << c.visited << " style "
            << c.style;
    // The table takes its expected colours from the same class, so it would still pass if two of
    // them were equal. The literal values here rule that out.
    EXPECT_EQ(S::LinkColour(), QColor(0, 0, 255));
    EXPECT_EQ(S::ActiveColour(), QColor(0, 255, 0));
    EXPECT_EQ(S::HoverColour(), QColor(255, 0, 0));
    EXPECT_EQ(S::VisitedColour(), QColor(0, 0, 0));
    EXPECT_EQ(S::kDefaultStyle, 0x15u);
}

TEST(HyperLinkStyleTest, ChangedStyleRefusesABitInBothSets)
{
    // The second argument holds the bits to remove and the third the bits to add. LinkUnderline is
    // in both, so the call is refused and the result tests as false.
    EXPECT_FALSE(S::ChangedStyle(0x15, S::LinkUnderline, S::LinkUnderline | S::LinkHoverColour));
    EXPECT_EQ(S::ChangedStyle(0x15, 0, S::LinkHoverColour), 0x17u);
    // Removing the two bits, together 0x05, turns 0x17 into 0x12, and adding LinkPlainCursor,
    // 0x20, gives 0x32.
    EXPECT_EQ(S::ChangedStyle(0x17, S::LinkUnderline | S::LinkFitText, S::LinkPlainCursor), 0x32u);
    EXPECT_EQ(S::ChangedStyle(0x15, S::LinkOpenOnPress, 0), 0x15u) << "removing an absent bit changes nothing";
}

TEST(HyperLinkStyleTest, FittedGeometryFollowsTheAlignment)
{
    // A static 200 by 30 at (10, 20) with a 1-pixel border on each side; its text measures 90 by 13.
    const QRect window(10, 20, 200, 30);
    // The client is 2 pixels smaller than the window each way, and that difference is added back
    // to the fitted size: 90 + 2 = 92 wide and 13 + 2 = 15 high.
    const QSize client(198, 28);
    const QSize text(90, 13);
    struct Case {
        Qt::Alignment alignment;
        QRect expected;
    };
    // Offsets come from the window's size, not the client's: centring moves the left edge by (200
    // - 90) / 2 = 55, from 10 to 65, and right alignment by the whole 110, to 120. Vertical
    // centring takes 8 from both ends of 30, leaving 14, and the border makes that 16, one more
    // than with top alignment.
    const Case cases[] = {
        {Qt::AlignLeft | Qt::AlignTop, QRect(10, 20, 92, 15)},
        {Qt::AlignHCenter | Qt::AlignTop, QRect(65, 20, 92, 15)},  // keeps its centre at 110
        {Qt::AlignRight | Qt::AlignTop, QRect(120, 20, 92, 15)},   // keeps its right edge at 210
        {Qt::AlignLeft | Qt::AlignVCenter, QRect(10, 28, 92, 16)}, // (30 - 13) / 2 = 8 from top and bottom
        {Qt::AlignCenter, QRect(65, 28, 92, 16)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S::FittedGeometry(window, client, text, c.alignment), c.expected) << c.alignment;

    // Odd differences truncate: 201 - 90 = 111 gives 55 on each side.
    EXPECT_EQ(S::FittedGeometry(QRect(0, 0, 201, 13), QSize(201, 13), text, Qt::AlignHCenter | Qt::AlignTop),
              QRect(55, 0, 91, 13));
    // A text wider than the control grows it.
    EXPECT_EQ(S::FittedGeometry(QRect(0, 0, 50, 13), QSize(50, 13), text, Qt::AlignLeft | Qt::AlignTop),
              QRect(0, 0, 90, 13));
}

TEST(HyperLinkStyleTest, ContrastRatioOfKnownPairs)
{
    struct Case {
        QColor first, second;
        double ratio;
    };
    // The ratio runs from 1 for equal colours to 21 for black and white. The two greys differ by
    // one step per channel and lie on either side of 4.5.
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},              // the order does not matter
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},  // the grey just short of 4.5 on white
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {QColor(0, 0, 255), Qt::white, 8.59},
        {QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35), 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(S::ContrastRatio(c.first, c.second), c.ratio, 0.01)
            << c.first.name().toStdString() << " on " << c.second.name().toStdString();
}

TEST(HyperLinkStyleTest, TheVisitedColourReadsOnLightAndDarkDialogs)
{
    // Only the Window role is set, as it is the only one the loop reads.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));  // a common dark desktop palette
    QPalette breezeDark;
    breezeDark.setColor(QPalette::Window, QColor(0x31, 0x36, 0x3b));
    const QPalette light = QApplication::style()->standardPalette();
    for (const QPalette& palette : {light, dark, breezeDark}) {
        const QColor background = palette.color(QPalette::Window);
        const QColor visited = S::Readable(S::VisitedColour(), background);
        // 4.5 is the usual minimum contrast for normal text. Black on a dark background can only
        // reach it by getting lighter.
        EXPECT_GE(S::ContrastRatio(visited, background), 4.5) << background.name().toStdString();
        // Just far enough: a colour a step back towards the original would not read.
        if (visited != S::VisitedColour()) {
            // Black left unchanged on a light dialog has a ratio far above 5, so the upper bound
            // applies to adjusted colours only.
            EXPECT_LT(S::ContrastRatio(visited, background), 5.0) << background.name().toStdString();
        }
    }
    EXPECT_EQ(S::Readable(S::VisitedColour(), light.color(QPalette::Window)), S::VisitedColour())
        << "black already reads on a light dialog";
    // Blue on white has a ratio of 8.59, so it comes back unchanged.
    EXPECT_EQ(S::Readable(QColor(0, 0, 255), Qt::white), QColor(0, 0, 255));
    const QColor onYellow = S::Readable(QColor(255, 255, 0), Qt::white);
    EXPECT_GE(S::ContrastRatio(onYellow, Qt::white), 4.5) << "yellow on white is darkened";
    // On a light background the adjustment has to go the other way, towards darker.
    EXPECT_LT(onYellow.lightness(), QColor(255, 255, 0).lightness());
}

}  // namespace
