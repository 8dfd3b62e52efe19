// The packet list's delegate paints what the styled delegate paints: texts that fit, cut texts with their ellipsis, selected rows.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <vector>

#include "ui/main/PacketListView.h"
#include "ui/main/PacketRowDelegate.h"
#include "tests/support/DifferentPixels.h"

namespace {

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

TEST(PacketRowDelegate, CutsTextsWhereTheStyledDelegateCutsThemAtEveryWidth)
{
    // Short and long printable texts, kerned pairs, trailing spaces, other scripts, numbers: each drawn at
    // every width from far too narrow to wide enough, then again narrower, as a column resize does.
    QStandardItemModel model(0, 1);
    const QString texts[] = {
        "Src. Port (1274)   Dst. Port (443)   Seq. Num. (542229149)",
        "AVAWATAV To Ty LT 11 (77) fi ff",
        "spaces at the end   ",
        QString::fromUtf8("gr\xc3\xbc\xc3\x9f \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d text"),
        "ab",
        "1234567890",
        "1111",
    };
    for (const QString& text : texts) {
        auto* item = new QStandardItem(text);
        // Row numbers stand right-aligned in their column.
        if (text[0].isDigit())
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model.appendRow(item);
    }
    PacketListView view;
    view.setModel(&model);
    view.horizontalHeader()->setStretchLastSection(false);
    QStyledItemDelegate styled;
    PacketRowDelegate ours;
    std::vector<int> widths;
    for (int width = 8; width <= 400; ++width)
        widths.push_back(width);
    for (int width = 390; width >= 8; width -= 13)
        widths.push_back(width);
    for (const int width : widths) {
        view.setColumnWidth(0, width);
        view.resize(width + 20, 140);
        const QImage expected = Painted(view, &styled);
        const QImage painted = Painted(view, &ours);
        ASSERT_EQ(painted.size(), expected.size());
        EXPECT_LE(DifferentPixels(painted, expected), 8) << "column width " << width;
    }
}
