// The packet list's delegate paints what the styled delegate paints: texts that fit, cut texts with their ellipsis, selected rows.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include "ui/main/PacketListView.h"
#include "ui/main/PacketRowDelegate.h"

namespace {

// Pixels that differ; glyphs placed half a pixel apart differ in hundreds.
int DifferentPixels(const QImage& a, const QImage& b)
{
    int different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            different += a.pixel(x, y) != b.pixel(x, y);
    return different;
}

QImage Painted(QTableView& view, QAbstractItemDelegate* delegate)
{
    view.setItemDelegate(delegate);
    view.viewport()->repaint();
    return view.viewport()->grab().toImage();
}

}  // namespace

TEST(PacketRowDelegate, PaintsTheSamePixelsAsTheStyledDelegate)
{
    QStandardItemModel model(0, 3);
    const QStringList rows[] = {
        {"1", "TCP/6", "Src. Port (80)   Dst. Port (443)"},
        {"22", "UDP/17", "a text far too long for its column, which the view cuts with an ellipsis at its end"},
        {"333", "\x1b[31m<b>x</b>", QString::fromUtf8("b\xc3\xbc" "cher \xe2\x80\xae" "txt")},
    };
    for (const QStringList& texts : rows) {
        QList<QStandardItem*> items;
        for (const QString& text : texts)
            items.append(new QStandardItem(text));
        items.first()->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model.appendRow(items);
    }
    PacketListView view;
    view.setModel(&model);
    view.horizontalHeader()->setStretchLastSection(false);
    view.setColumnWidth(2, 240);
    view.resize(460, 140);
    view.selectRow(1);
    QStyledItemDelegate styled;
    PacketRowDelegate ours;
    for (int pass = 0; pass < 2; ++pass) {  // the second pass draws from the delegate's cache
        const QImage expected = Painted(view, &styled);
        const QImage painted = Painted(view, &ours);
        ASSERT_EQ(painted.size(), expected.size());
        // Antialiasing may set a stray pixel apart; a text placed or cut otherwise moves hundreds.
        EXPECT_LE(DifferentPixels(painted, expected), 8) << "pass " << pass;
    }
}
