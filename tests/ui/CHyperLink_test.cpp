// Widget tests of the hyperlink: set-up from text or target, click, focus, Space, beep, hover and fitting.
#include "ui/controls/CHyperLink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "tests/ui/UrlRecorder.h"

namespace {

// The fixture holds a parent window, a recorder for opened addresses and a beep counter; the tests
// send mouse, key and hover events to links in that window and compare addresses, beeps, focus and
// colours. A link gets its text, target, geometry and any early style change first and
// PreSubclassWindow last, after which its font, cursor, tooltip and size are in place. Tests that
// need focus or colours call Show after making the link, because a child added to a visible window
// stays hidden until it is shown itself.
class CHyperLinkTest : public testing::Test {
protected:
    // A link at (10, 10), 200 by 20, with text, attached and shown in an active window.
    CHyperLink* MakeLink(const QString& text, const QString& target = {})
    {
        auto* link = new CHyperLink(&window);
        link->setText(text);
        link->setGeometry(10, 10, 200, 20);
        if (!target.isEmpty())
            link->SetLinkTarget(target);
        link->SetBeep([this] { ++beeps; });
        // Runs after the settings above because it works from them; with the default style it also
        // shrinks the link from 200 by 20 to its text.
        link->PreSubclassWindow();
        return link;
    }

    void Show()
    {
        window.resize(400, 200);
        // A second widget to hold the focus, so that a link starts without it and can lose it
        // again later.
        other = new QLineEdit(&window);
        other->setGeometry(10, 100, 100, 20);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();
    }

    void Click(CHyperLink* link, QPoint at = {5, 5})
    {
        QTest::mousePress(link, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(link, Qt::LeftButton, Qt::NoModifier, at);
    }

    QWidget window;
    QLineEdit* other = nullptr;
    UrlRecorder recorder{{QStringLiteral("https"), QStringLiteral("mailto")}};
    int beeps = 0;
};

TEST_F(CHyperLinkTest, TheTextBecomesTheTargetAndTheTargetTheText)
{
    CHyperLink* fromText = MakeLink(QStringLiteral("https://example.org/a"));
    EXPECT_EQ(fromText->LinkTarget(), QStringLiteral("https://example.org/a"));
    EXPECT_EQ(fromText->toolTip(), QStringLiteral("https://example.org/a"));
    EXPECT_TRUE(fromText->font().underline());
    EXPECT_EQ(fromText->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(fromText->focusPolicy(), Qt::NoFocus) << "a link is no tab stop";

    CHyperLink* fromTarget = MakeLink(QString(), QStringLiteral("mailto:someone@example.org"));
    EXPECT_EQ(fromTarget->text(), QStringLiteral("mailto:someone@example.org"));
    EXPECT_EQ(fromTarget->LinkTarget(), QStringLiteral("mailto:someone@example.org"));

    auto* plain = new CHyperLink(&window);
    plain->setText(QStringLiteral("https://example.org/<b>x</b>"));
    // The first argument lists the bits to take out, the second those to add. Called before
    // PreSubclassWindow, so the set-up already works with the changed style.
    plain->ChangeLinkStyle(CHyperLink::LinkUnderline, CHyperLink::LinkPlainCursor, false);
    plain->PreSubclassWindow();
    EXPECT_FALSE(plain->font().underline());
    EXPECT_NE(plain->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    // Qt tooltips have no plain-text setting and render text that looks like markup, so the target
    // has to be escaped there, unlike in the label.
    EXPECT_FALSE(plain->toolTip().contains(QStringLiteral("<b>"))) << "markup in a target is shown as written";
}

TEST_F(CHyperLinkTest, AClickTakesTheFocusOpensOnReleaseAndMarksTheLinkVisited)
{
    CHyperLink* link = MakeLink(QStringLiteral("https://example.org/a"));
    Show();
    EXPECT_EQ(link->CurrentTextColour(), CHyperLink::LinkColour());

    QTest::mousePress(link, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(link->hasFocus());
    // The focus decides the colour before the visited mark does: the link is opened below, yet
    // shows the visited colour only once the focus has moved on.
    EXPECT_EQ(link->CurrentTextColour(), CHyperLink::ActiveColour());
    EXPECT_TRUE(recorder.urls.isEmpty()) << "nothing opens on the press";
    QTest::mouseRelease(link, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls.front(), QUrl(QStringLiteral("https://example.org/a")));
    EXPECT_TRUE(link->IsVisited());
    EXPECT_EQ(beeps, 0);

    other->setFocus();
    EXPECT_FALSE(link->IsActive());
    EXPECT_EQ(link->CurrentTextColour(), CHyperLink::VisitedColour());
    // On a dark dialog the visited colour still reads.
    QPalette dark = window.palette();
    // The colour is asked for again after the palette change, so it has to follow the background
    // behind the link.
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    window.setPalette(dark);
    EXPECT_GE(CHyperLink::ContrastRatio(link->CurrentTextColour(), QColor(0x35, 0x35, 0x35)), 4.5);
    window.setPalette(QPalette());

    // Space opens it again while it has the focus.
    link->setFocus();
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_EQ(recorder.urls.size(), 2);
    // Another key leaves the count at 2, so it is Space that opens the link and not just any key
    // press.
    QTest::keyClick(link, Qt::Key_A);
    EXPECT_EQ(recorder.urls.size(), 2);
}

TEST_F(CHyperLinkTest, AReleaseOffTheLinkOpensNothing)
{
    CHyperLink* link = MakeLink(QStringLiteral("https://example.org/a"));
    Show();
    QTest::mousePress(link, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Positions are relative to the link, so y 300 lies far below it although the event is still
    // delivered to it.
    QTest::mouseRelease(link, Qt::LeftButton, Qt::NoModifier, QPoint(5, 300));
    EXPECT_TRUE(recorder.urls.isEmpty());
    EXPECT_FALSE(link->IsVisited());
}

TEST_F(CHyperLinkTest, OpenOnPressOpensOnceOnThePress)
{
    CHyperLink* link = MakeLink(QStringLiteral("https://example.org/a"));
    // Takes out the focus bit, which the default style has, and adds opening on the press.
    ASSERT_TRUE(link->ChangeLinkStyle(CHyperLink::LinkFocusOnClick, CHyperLink::LinkOpenOnPress, true));
    Show();
    QTest::mousePress(link, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(recorder.urls.size(), 1);
    EXPECT_FALSE(link->hasFocus()) << "without LinkFocusOnClick the press leaves the focus";
    QTest::mouseRelease(link, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Still 1: the release must not open the address a second time.
    EXPECT_EQ(recorder.urls.size(), 1);
}

TEST_F(CHyperLinkTest, ATargetThatCannotBeOpenedBeepsAndStaysUnvisited)
{
    CHyperLink* link = MakeLink(QStringLiteral("no address at all"));
    Show();
    Click(link);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(link->IsVisited());
    EXPECT_TRUE(recorder.urls.isEmpty());

    int opened = 0;
    // The comma expression counts the call and then returns 0, which the link treats as a failure,
    // so the beeps go from 1 to 2.
    link->SetOpener([&opened](const QString&) { return ++opened, 0; });
    Click(link);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(link->IsVisited());
}

TEST_F(CHyperLinkTest, HoverColourOnlyWithItsStyle)
{
    CHyperLink* link = MakeLink(QStringLiteral("https://example.org/a"));
    Show();
    // Sent straight to the widget, so the result does not hang on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(link, &enter);
    EXPECT_TRUE(link->IsHovering());
    EXPECT_EQ(link->CurrentTextColour(), CHyperLink::LinkColour());
    // Hovering is tracked even without the style; adding the bit changes the colour at once, with
    // no new enter event.
    ASSERT_TRUE(link->ChangeLinkStyle(0, CHyperLink::LinkHoverColour, true));
    EXPECT_EQ(link->CurrentTextColour(), CHyperLink::HoverColour());
    // A move off the link (as while the button is held) ends the hover, as does leaving it.
    QMouseEvent away(QEvent::MouseMove, QPointF(5, 300), link->mapToGlobal(QPointF(5, 300)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(link, &away);
    EXPECT_FALSE(link->IsHovering());
    EXPECT_EQ(link->CurrentTextColour(), CHyperLink::LinkColour());
    QApplication::sendEvent(link, &enter);
    EXPECT_TRUE(link->IsHovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_FALSE(link->IsHovering());
}

TEST_F(CHyperLinkTest, ChangeLinkStyleRefusesABitInBothSetsAndRedrawsTheFont)
{
    CHyperLink* link = MakeLink(QStringLiteral("https://example.org/a"));
    // The same bit to take out and to add is a contradiction: the call returns false and leaves
    // style and font as they were.
    EXPECT_FALSE(link->ChangeLinkStyle(CHyperLink::LinkUnderline, CHyperLink::LinkUnderline, true));
    EXPECT_EQ(link->LinkStyle(), CHyperLink::kDefaultStyle);
    EXPECT_TRUE(link->font().underline());
    EXPECT_TRUE(link->ChangeLinkStyle(CHyperLink::LinkUnderline, 0, true));
    EXPECT_FALSE(link->font().underline());
    // What remains of the default style once the underline bit is gone.
    EXPECT_EQ(link->LinkStyle(), CHyperLink::LinkFitText | CHyperLink::LinkFocusOnClick);
}

TEST_F(CHyperLinkTest, FitToTextShrinksByAlignment)
{
    const QString text = QStringLiteral("https://example.org/");
    for (const Qt::Alignment alignment : {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight}) {
        auto* link = new CHyperLink(&window);
        link->setText(text);
        link->setAlignment(alignment | Qt::AlignTop);
        link->setGeometry(10, 10, 200, 30);
        link->PreSubclassWindow();
        const QFontMetrics metrics(link->font());
        const int width = metrics.horizontalAdvance(text);
        // The text must be narrower than the 200 given, or there would be nothing to shrink.
        ASSERT_LT(width, 200);
        if (alignment == Qt::AlignLeft) {
            EXPECT_EQ(link->geometry(), QRect(10, 10, width, metrics.height()));
        } else if (alignment == Qt::AlignRight) {
            // The right edge stays at 10 + 200 = 210: a text 120 wide starts at 90.
            EXPECT_EQ(link->geometry(), QRect(210 - width, 10, width, metrics.height()));
        } else {
            // Both sides lose the same whole number of pixels, so an odd difference leaves one
            // over: a text 121 wide gives shrink 39, left edge 49 and width 122.
            const int shrink = (200 - width) / 2;
            EXPECT_EQ(link->geometry(), QRect(10 + shrink, 10, 200 - 2 * shrink, metrics.height()));
        }
    }

    auto* unfitted = new CHyperLink(&window);
    unfitted->setText(text);
    // Taken out before the set-up, so the full 200 by 30 must survive it, height included.
    unfitted->ChangeLinkStyle(CHyperLink::LinkFitText, 0, false);
    unfitted->setGeometry(10, 10, 200, 30);
    unfitted->PreSubclassWindow();
    EXPECT_EQ(unfitted->geometry(), QRect(10, 10, 200, 30));
}

}  // namespace
