// Tests of the tray button: its rectangle and glyph for a few metrics, and its press, move and release tracking.
#include "ui/main/CaptionButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// Checks the tray button in three layers that build on each other: the plain functions that turn
// metrics into rectangles, the tracker that turns mouse events into a drawing state, and the
// widget that joins both. In the geometry tests the caption rectangle comes first, the button
// rectangle is cut out of it, and the glyph is placed in the button. The tracker tests need no
// window, since each call is told whether the pointer is on the button. The widget test sends real
// Qt events and reads the result from DrawnPushed() and the clicked signal.
TEST(CaptionButtonGeometryTest, RectanglesAndGlyphForSeveralMetrics)
{
    struct Case {
        const char* name;
        CaptionMetrics metrics;
        int windowWidth;
        bool sizing;
        EdgeRect caption, button, glyphUp, glyphPushed;
    };
    // The other two sets start as copies of this one, so a default changed in CaptionMetrics
    // shifts the expected numbers of every row below.
    CaptionMetrics classic;  // frame 4 (dialog 3), caption 19, border 1, buttons 18 by 18
    CaptionMetrics large = classic;
    large.sizingFrameWidth = 8;
    large.sizingFrameHeight = 8;
    large.captionHeight = 30;
    large.buttonWidth = 22;
    large.buttonHeight = 22;
    // Only the button height differs from the classic set. The caption and button rectangles
    // therefore stay those of the first row, and just the glyph grows.
    CaptionMetrics tall = classic;
    tall.buttonHeight = 26;
    const Case cases[] = {
        {"classic, sizing border", classic, 400, true, {2, 4, 394, 22}, {326, 6, 342, 20}, {336, 15, 338, 17},
         {337, 15, 339, 17}},
        {"classic, dialog frame", classic, 400, false, {1, 3, 395, 21}, {327, 5, 343, 19}, {337, 14, 339, 16},
         {338, 14, 340, 16}},
        // a = 7 * 17 / 16 + 2 = 9, b = 9 * 17 / 16 + 2 = 11
        {"large buttons", large, 640, true, {6, 8, 630, 37}, {546, 10, 566, 35}, {558, 21, 560, 23},
         {559, 21, 561, 23}},
        // b comes from the height alone: 9 * 21 / 16 + 2 = 13
        {"tall buttons", tall, 400, true, {2, 4, 394, 22}, {326, 6, 342, 20}, {336, 15, 342, 21},
         {337, 15, 343, 21}},
    };
    for (const Case& c : cases) {
        // In these rows the caption starts two pixels left of the frame's inner edge and ends two
        // before the right one: with frame 4 and width 400 that is 4 - 2 = 2 and 400 - 4 - 2 =
        // 394.
        const EdgeRect caption = CaptionRect(c.metrics, c.windowWidth, c.sizing);
        EXPECT_EQ(caption, c.caption) << c.name;
        // The right edge lies three button widths less two pixels inside the caption's: 394 - (3 *
        // 18 - 2) = 342.
        const EdgeRect button = CaptionButtonRect(caption, c.metrics.buttonWidth);
        EXPECT_EQ(button, c.button) << c.name;
        EXPECT_EQ(button.Width(), c.metrics.buttonWidth - 2) << c.name;
        // The glyph's side is b - a. For the classic set a = 7 * 13 / 16 + 2 = 7 and b = 9 * 13 /
        // 16 + 2 = 9 in whole numbers, which gives 2; for the tall one it is 13 - 7 = 6.
        EXPECT_EQ(CaptionGlyphRect(button, c.metrics.buttonWidth, c.metrics.buttonHeight, false), c.glyphUp) << c.name;
        // Pushed, the glyph moves one pixel to the right and keeps its rows.
        EXPECT_EQ(CaptionGlyphRect(button, c.metrics.buttonWidth, c.metrics.buttonHeight, true), c.glyphPushed)
            << c.name;
    }
}

TEST(CaptionButtonGeometryTest, InTheMenuBarTheButtonIsASquareFourPixelsSmallerThanTheBar)
{
    for (const int bar : {20, 24, 31}) {
        const CaptionMetrics metrics = MenuBarCaptionMetrics(bar);
        // The button rectangle is two pixels narrower than the button width, so the metrics for a
        // bar of 24 have to carry a width of 22 to end at 20.
        const EdgeRect button = CaptionButtonRect(CaptionRect(metrics, 500, true), metrics.buttonWidth);
        EXPECT_EQ(button.Width(), bar - 4) << bar;
        EXPECT_EQ(button.Height(), bar - 4) << bar;
    }
}

TEST(CaptionButtonTrackerTest, PressMoveOffAndBackThenRelease)
{
    using Draw = CaptionButtonTracker::Draw;
    CaptionButtonTracker tracker;
    EXPECT_EQ(tracker.Move(true), Draw::Up);
    EXPECT_EQ(tracker.Move(false), Draw::Default);
    // A press beside the button is not taken, so a later move onto the button cannot push it.
    EXPECT_EQ(tracker.Press(false), Draw::Default);
    EXPECT_FALSE(tracker.Pressed());

    EXPECT_EQ(tracker.Press(true), Draw::Pushed);
    EXPECT_EQ(tracker.Move(false), Draw::Up);
    EXPECT_TRUE(tracker.Pressed()) << "moving off keeps the press";
    EXPECT_EQ(tracker.Move(true), Draw::Pushed);
    EXPECT_TRUE(tracker.Release(true));
    EXPECT_FALSE(tracker.Pressed());

    tracker.Press(true);
    // The release ends the press even when it comes off the button; the next release on the button
    // finds nothing to finish.
    EXPECT_FALSE(tracker.Release(false)) << "a release off the button does nothing";
    EXPECT_FALSE(tracker.Pressed());
    EXPECT_FALSE(tracker.Release(true)) << "a release without a press does nothing";

    tracker.Press(true);
    // A repaint draws the button up, so the tracker has to drop the press with it.
    tracker.Repainted();
    EXPECT_FALSE(tracker.Release(true));
}

TEST(CaptionButtonTest, ClickedOnlyWhenPressedAndReleasedOnIt)
{
    CaptionButton button(24);
    EXPECT_EQ(button.size(), QSize(20, 20));
    button.show();
    QSignalSpy clicked(&button, &CaptionButton::clicked);
    const auto move = [&button](QPoint at) {
        // The move is built by hand so that it carries the held left button and reaches the widget
        // even for points outside its 20 by 20 pixels, such as (10, 40).
        QMouseEvent event(QEvent::MouseMove, QPointF(at), button.mapToGlobal(QPointF(at)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &event);
    };

    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(button.DrawnPushed());
    move(QPoint(10, 40));
    EXPECT_FALSE(button.DrawnPushed());
    move(QPoint(10, 10));
    EXPECT_TRUE(button.DrawnPushed());
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(button.DrawnPushed());
    EXPECT_EQ(clicked.count(), 1);

    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(button.DrawnPushed());

    // The window losing its activation in the middle of a press forgets it.
    ASSERT_FALSE(button.isActiveWindow());
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // This event does not say whether the window became active or inactive. That has to be asked
    // of the window, which is why the test first makes sure it is inactive.
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(&button, &activation);
    EXPECT_FALSE(button.DrawnPushed());
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1);
}

}  // namespace
