// Widget tests of the hex view: mouse drags, painting of the selection, keys and scroll bar.
#include "ui/hexview/CHexView.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives a CHexView with synthetic mouse and key events and checks the outcome through its
// HexLayout and through pixels grabbed from the viewport. Open loads the bytes and shows the
// fixture's view; HexPoint then turns a byte and row into viewport pixels for Drag, and CellColour
// reads a pixel back. These helpers take their coordinates from the current layout, so Open has to
// come first. Two tests build a view of their own inside a window or dialog, because they check
// what its keys do to the surroundings.
class HexViewTest : public testing::Test {
protected:
    void Open(const std::vector<unsigned char>& bytes, int height = 200)
    {
        view.resize(640, height);
        view.SetData(bytes.data(), static_cast<int>(bytes.size()));
        view.SetOptions(true, true, true, true);
        view.SetBytesPerRow(8);
        view.show();
    }

    QPoint HexPoint(int byte, int row = 0) const
    {
        const HexLayout& layout = view.Layout();
        // A byte takes three character cells, two digits and a blank, so byte 3 starts nine cells
        // right of HexX(). The extra half cell and half line aim at the middle of its first digit,
        // away from any cell border.
        return {layout.HexX() + 3 * byte * layout.CharWidth() + layout.CharWidth() / 2,
                row * layout.LineHeight() + layout.LineHeight() / 2};
    }

    void Drag(QPoint from, QPoint to)
    {
        QWidget* target = view.viewport();
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, from);
        // A move names no button as its cause but lists the left one as still held, which makes it
        // part of a drag. sendEvent delivers it before returning, so the release comes after it.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), target->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, to);
    }

    // Colour in the middle of a cell of the painted view.
    QColor CellColour(int x, int row)
    {
        const HexLayout& layout = view.Layout();
        const QImage image = view.viewport()->grab().toImage();
        return image.pixelColor(x + layout.CharWidth() / 2, row * layout.LineHeight() + layout.LineHeight() / 2);
    }

    CHexView view;
};

std::vector<unsigned char> Counting(int count)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Each byte equals its own offset; from 256 on the cast would wrap to 0 again.
        bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    }
    return bytes;
}

TEST_F(HexViewTest, DragInTheHexColumnSelectsTheBytesUnderThePointer)
{
    Open(Counting(32));
    Drag(HexPoint(3), HexPoint(7));
    EXPECT_EQ(view.Layout().SelStart(), 3);
    EXPECT_EQ(view.Layout().SelEnd(), 8);

    // Dragged backwards, the start stays at the pressed byte 7 and the end is 4, so the start is
    // greater than the end. The highlighted bytes are then 4 to 6.
    Drag(HexPoint(7), HexPoint(3));
    EXPECT_EQ(view.Layout().SelStart(), 7);
    EXPECT_EQ(view.Layout().SelEnd(), 4);
    for (int offset = 2; offset <= 8; ++offset) {
        EXPECT_EQ(view.Layout().IsHighlighted(HexColumn::Hex, offset), offset >= 4 && offset <= 6) << offset;
    }
}

TEST_F(HexViewTest, SelectionIsPaintedOnlyInTheCaretsColumn)
{
    // Blanks everywhere, so a cell's middle shows its background only.
    Open(std::vector<unsigned char>(16, 0x20));
    const QColor highlight = view.palette().color(QPalette::Highlight);
    // With a white highlight colour the checks below could not tell a selected cell from an
    // unselected one.
    ASSERT_NE(highlight, QColor(Qt::white));
    const HexLayout& layout = view.Layout();
    // The blank after byte 4 is cell 3 * 4 + 2 = 14 of the hex column. Byte 4 lies inside the
    // dragged selection, byte 1 before it.
    const int hexBlankOfByte4 = layout.HexX() + (3 * 4 + 2) * layout.CharWidth();
    const int hexBlankOfByte1 = layout.HexX() + (3 * 1 + 2) * layout.CharWidth();
    const int textOfByte4 = layout.TextX() + 4 * layout.CharWidth();

    Drag(HexPoint(3), HexPoint(7));
    EXPECT_EQ(CellColour(hexBlankOfByte4, 0), highlight);
    EXPECT_EQ(CellColour(hexBlankOfByte1, 0), QColor(Qt::white));
    EXPECT_EQ(CellColour(textOfByte4, 0), QColor(Qt::white));

    // Tab moves the caret to the text column and keeps the selection, so the same bytes are now
    // painted there and no longer in the hex column.
    QTest::keyClick(&view, Qt::Key_Tab);
    ASSERT_EQ(layout.Area(), AreaText);
    EXPECT_EQ(CellColour(textOfByte4, 0), highlight);
    EXPECT_EQ(CellColour(hexBlankOfByte4, 0), QColor(Qt::white));
}

TEST_F(HexViewTest, TabIsAKeyOfTheViewNotAFocusMove)
{
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    // A second widget that accepts focus gives Tab somewhere to go if the view does not take the
    // key itself.
    auto* other = new QLineEdit(&window);
    auto* hex = new CHexView(&window);
    box->addWidget(other);
    box->addWidget(hex);
    const std::vector<unsigned char> bytes = Counting(16);
    hex->SetData(bytes.data(), 16);
    window.show();
    hex->setFocus();
    ASSERT_EQ(hex->Layout().Area(), AreaHexHigh);

    QTest::keyClick(hex, Qt::Key_Tab);
    EXPECT_EQ(hex->Layout().Area(), AreaText);
    // Qt reports Shift+Tab as Key_Backtab, so the view has to handle it as a key of its own.
    QTest::keyClick(hex, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(hex->Layout().Area(), AreaHexHigh);
    EXPECT_FALSE(other->hasFocus());
}

TEST_F(HexViewTest, KeysDoNotReachTheEnclosingDialog)
{
    QDialog dialog;
    auto* hex = new CHexView(&dialog);
    const std::vector<unsigned char> bytes = Counting(16);
    hex->SetData(bytes.data(), 16);
    dialog.show();
    QTest::keyClick(hex, Qt::Key_Escape);
    QTest::keyClick(hex, Qt::Key_Return);
    // Escape rejects and hides a QDialog it reaches, and rejection also gives result 0, so
    // visibility is the check that tells the two apart.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(HexViewTest, ScrollBarScrollsRowsAndCarriesTheCaretDown)
{
    Open(Counting(200), 120);
    QScrollBar* bar = view.verticalScrollBar();
    const int rows = view.Layout().LinesPerPage();
    ASSERT_GT(rows, 0);
    EXPECT_TRUE(bar->isEnabled());
    // 200 bytes at 8 per row make 25 rows, and the bar counts rows, not bytes. Its maximum is the
    // top row at which the last page is full.
    EXPECT_EQ(bar->maximum(), 25 - rows);
    EXPECT_EQ(bar->pageStep(), rows);

    // One step puts row 1 at the top. The caret at offset 0 would then lie above the page, so it
    // moves along to offset 8.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view.Layout().TopOffset(), 8);
    EXPECT_EQ(view.Layout().CaretOffset(), 8);
    EXPECT_EQ(bar->value(), 1);

    // A page up from row 1 stops at row 0. The caret's row is still on the page, so the caret
    // stays at 8.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(view.Layout().TopOffset(), 0);
    EXPECT_EQ(view.Layout().CaretOffset(), 8);
    EXPECT_EQ(bar->value(), 0);

    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(view.Layout().TopOffset(), 0);
    EXPECT_EQ(bar->value(), 0);

    // Position 4 is a row, so the top offset becomes 4 * 8 = 32.
    bar->setSliderPosition(4);
    EXPECT_EQ(view.Layout().TopOffset(), 32);
}

TEST_F(HexViewTest, InputWithoutDataChangesNothing)
{
    // Open is not used, so SetData is never called and the area stays AreaOffset instead of
    // AreaHexHigh.
    view.resize(640, 200);
    view.show();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.Layout().CaretOffset(), 0);
    EXPECT_EQ(view.Layout().Area(), AreaOffset);
    EXPECT_FALSE(view.verticalScrollBar()->isEnabled());
    const QImage image = view.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(100, 10), QColor(Qt::white));
}

} // namespace
