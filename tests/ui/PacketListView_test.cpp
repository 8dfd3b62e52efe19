// The packet list draws its grid on the pixels where the table view draws its own, for whole and partial repaints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QRegion>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

#include "ui/main/PacketListView.h"
#include "tests/support/DifferentPixels.h"

namespace {

// The view's viewport painted into an image: the whole of it, or only region (the rest stays black).
QImage Rendered(QTableView& view, const QRegion& region)
{
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    // An empty region stands for the whole viewport, so callers can pass QRegion() for a full
    // repaint.
    view.viewport()->render(&image, QPoint(), region.isEmpty() ? QRegion(view.viewport()->rect()) : region,
                            QWidget::DrawChildren);
    return image;
}

}  // namespace

// Takes a PacketListView and a plain QTableView through the same changes and compares their
// viewports pixel by pixel after each one. Both views share the model, the delegate and the header
// settings, so a differing pixel points to the grid.
TEST(PacketListView, DrawsTheGridOnThePixelsOfTheTableViewsGrid)
{
    // The rows need more height than the views have, so there is something to scroll.
    QStandardItemModel model(60, 5);
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            model.setItem(row, column, new QStandardItem(QString("r%1 c%2").arg(row).arg(column)));
    QStyledItemDelegate delegate;  // the same cells in both views: only the grid may differ
    PacketListView ours;
    QTableView table;
    table.setGridStyle(Qt::SolidLine);
    for (QTableView* view : {static_cast<QTableView*>(&ours), &table}) {
        view->setModel(&model);
        view->setItemDelegate(&delegate);
        // Scrolling by pixels lets the value 37 below stop inside a column, which puts the
        // vertical grid lines at uneven positions.
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // Both views take their row height from the packet list. With different heights every row
        // line would be off, however the grid is drawn.
        view->verticalHeader()->setDefaultSectionSize(ours.verticalHeader()->defaultSectionSize());
        view->verticalHeader()->hide();
        view->horizontalHeader()->setStretchLastSection(true);
        view->resize(330, 220);
        view->show();
    }
    QApplication::processEvents();
    ASSERT_TRUE(ours.showGrid());

    struct Case {
        const char* name;
        std::function<void(QTableView&)> change;
    };
    // Changes are not undone between cases, so each case builds on the ones before it: the
    // right-to-left case still has the moved column, the hidden row and column and the selection.
    // Reordering the cases changes what they cover.
    const Case cases[] = {
        {"as built", [](QTableView&) {}},
        {"scrolled down", [](QTableView& v) { v.verticalScrollBar()->setValue(17); }},
        {"scrolled across", [](QTableView& v) { v.horizontalScrollBar()->setValue(37); }},
        {"column moved", [](QTableView& v) { v.horizontalHeader()->moveSection(3, 0); }},
        {"column and row hidden", [](QTableView& v) { v.setColumnHidden(1, true); v.setRowHidden(19, true); }},
        {"a row selected", [](QTableView& v) { v.selectRow(20); }},
        {"right to left", [](QTableView& v) { v.setLayoutDirection(Qt::RightToLeft); }},
        {"rows end in view",
         [](QTableView& v) {
             // The earlier cases left the view scrolled down. Going back to the top and hiding
             // everything from row 8 on leaves rows 0 to 7, so the end of the grid can be compared
             // too.
             v.verticalScrollBar()->setValue(0);
             for (int row = 8; row < v.model()->rowCount(); ++row)
                 v.setRowHidden(row, true);
         }},
    };
    // Whole repaints, and partial ones that start and end inside cells.
    const QRegion regions[] = {QRegion(), QRegion(QRect(13, 7, 120, 45)), QRegion(QRect(0, 30, 330, 19)) + QRect(200, 90, 31, 60)};
    for (const Case& c : cases) {
        c.change(ours);
        c.change(table);
        // Lets both views finish pending layout work, so that the images show the state after the
        // change.
        QApplication::processEvents();
        for (const QRegion& region : regions) {
            const QImage expected = Rendered(table, region);
            const QImage painted = Rendered(ours, region);
            // The images can only be compared pixel by pixel if their sizes match, so a mismatch
            // ends the test here.
            ASSERT_EQ(painted.size(), expected.size());
            EXPECT_EQ(DifferentPixels(painted, expected), 0) << c.name << ", region " << region.boundingRect().x();
        }
    }
}
