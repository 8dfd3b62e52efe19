// Configuration and event forwarding of the packet list's view.
#include "ui/main/PacketListView.h"

#include <algorithm>
#include <array>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include "ui/main/PacketRowDelegate.h"

// Sets up a read-only table with single row selection and turns mouse, key and scroll bar events
// into signals for the window. A double click ends with a second release, so mouseDoubleClickEvent
// sets m_inDoubleClick and mouseReleaseEvent uses it up instead of emitting rowClicked again.
// Painting takes two steps: the base class draws the cells, then PaintGrid fills the lines over
// them. Tooltip events go through viewportEvent to CutTextAt, which decides whether there is a
// text to show.
PacketListView::PacketListView(QWidget* parent) : QTableView(parent)
{
    // The grid keeps its pixel between cells, but the table view draws no line: PaintGrid does.
    setShowGrid(true);
    setGridStyle(Qt::NoPen);
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    // A view does not take ownership of its delegate; the parent passed here is what deletes it.
    setItemDelegate(new PacketRowDelegate(this));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates, hence the mapping through the
    // viewport.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit rowRightClicked(viewport()->mapToGlobal(pos)); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { emit rowDoubleClicked(); });
    // Only the user's own moves trigger actions; scrolling to a new row sets the value directly.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        // actionTriggered is emitted before the bar's value changes: sliderPosition already holds
        // the target while value still holds the old place.
        const QScrollBar* bar = verticalScrollBar();
        emit userScrolled(bar->sliderPosition() >= bar->maximum());
    });

    // Every row has the same height and is never measured, so millions of rows stay cheap.
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 4);
    rows->setMinimumSectionSize(1);
    rows->hide();

    QHeaderView* columns = horizontalHeader();
    columns->setSectionsMovable(true);
    columns->setHighlightSections(false);
    // The last column takes what the others leave of the window.
    columns->setStretchLastSection(true);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

int PacketListView::SelectedRow() const
{
    if (selectionModel() == nullptr)
        return -1;
    // Single selection leaves at most one row in this list.
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void PacketListView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit acceptRequested();
        return;
    case Qt::Key_Escape:
        emit rejectRequested();
        return;
    case Qt::Key_End:
        // The table view itself takes End as a move to the last column of the current row; this
        // scrolls instead and leaves the selection alone.
        scrollToBottom();
        emit endPressed();
        return;
    default:
        QTableView::keyPressEvent(event);
    }
}

void PacketListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, so slots of rowClicked find its release handling done.
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    if (m_inDoubleClick) {
        m_inDoubleClick = false;
        return;
    }
    emit rowClicked();
}

void PacketListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Set before the base call, which emits doubleClicked, so the flag already stands while the
    // slots run.
    m_inDoubleClick = event->button() == Qt::LeftButton;
    QTableView::mouseDoubleClickEvent(event);
}

void PacketListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTableView::selectionChanged(selected, deselected);
    if (!selected.isEmpty())
        emit rowSelected();
}

void PacketListView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (showGrid())
        PaintGrid(event->region());
}

void PacketListView::PaintGrid(const QRegion& region)
{
    const QHeaderView* rows = verticalHeader();
    const QHeaderView* columns = horizontalHeader();
    // Without a model, rows or columns there is no last cell to measure from, and the index
    // arithmetic below would have no valid section.
    if (model() == nullptr || itemDelegate() == nullptr || rows->count() == 0 || columns->count() == 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The style packs an ARGB colour into the hint's int; the cast gives it back as an unsigned
    // value.
    const QColor color =
        QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const bool leftLineWhenHidden = style()->styleHint(QStyle::SH_Table_AlwaysDrawLeftTopGridLines, &option, this);
    const bool rightToLeft = isRightToLeft();
    // The last pixel of the last column and row.
    const int lastX = columns->length() - columns->offset() - (rightToLeft ? 0 : 1);
    // The length covers all rows and the offset is the part scrolled away: 1000 pixels scrolled by
    // 400 end at pixel 599.
    const int lastY = rows->length() - rows->offset() - 1;

    QPainter painter(viewport());
    for (QRect dirty : region) {
        dirty.setBottom(std::min(dirty.bottom(), lastY));
        if (rightToLeft)
            dirty.setLeft(std::max(dirty.left(), viewport()->width() - lastX));
        else
            dirty.setRight(std::min(dirty.right(), lastX));
        // A rectangle wholly beyond the last row or column has become inverted by the clipping,
        // and nothing is drawn there.
        if (!dirty.isValid())
            continue;
        int left = columns->visualIndexAt(dirty.left());
        int right = columns->visualIndexAt(dirty.right());
        // Right to left, the left edge holds the higher visual index; the loops below need left to
        // be the lower one.
        if (rightToLeft)
            std::swap(left, right);
        // -1 means that no column lies at that edge; the range is widened to the end column rather
        // than dropped.
        if (left == -1)
            left = 0;
        if (right == -1)
            right = columns->count() - 1;
        int bottom = rows->visualIndexAt(dirty.bottom());
        if (bottom == -1)
            bottom = rows->count() - 1;
        const int top = rows->visualIndexAt(dirty.top());
        if (top == -1 || top > bottom)
            continue;
        while (bottom > top && rows->isSectionHidden(rows->logicalIndex(bottom)))
            --bottom;

        // A line under each row and one right of each column (left of it, right to left).
        for (int visual = top; visual <= bottom; ++visual) {
            // A row at y 40 with a height of 20 gets its line at y 59, its own last pixel.
            const int row = rows->logicalIndex(visual);
            if (!rows->isSectionHidden(row))
                painter.fillRect(QRect(dirty.left(), rowViewportPosition(row) + rowHeight(row) - 1, dirty.width(), 1),
                                 color);
        }
        for (int visual = left; visual <= right; ++visual) {
            // Columns can be dragged into another order, so the loop walks visual positions and
            // translates each to the logical index the geometry calls take.
            const int column = columns->logicalIndex(visual);
            if (columns->isSectionHidden(column))
                continue;
            // A column at x 100 that is 80 wide has its line at x 179, or at x 100 right to left.
            const int x = columnViewportPosition(column) + (rightToLeft ? 0 : columnWidth(column) - 1);
            painter.fillRect(QRect(x, dirty.top(), 1, dirty.height()), color);
        }
        // Styles that ask for it get the lines the hidden headers would have drawn.
        if (leftLineWhenHidden && columns->isHidden()) {
            const int row = rows->logicalIndex(top);
            const int y = rowViewportPosition(row);
            // When the dirty area starts inside the row, the row's top edge lies outside it and
            // needs no line.
            if (!rows->isSectionHidden(row) && y == dirty.top())
                painter.fillRect(QRect(dirty.left(), y, dirty.width(), 1), color);
        }
        if (leftLineWhenHidden && rows->isHidden()) {
            const int column = columns->logicalIndex(left);
            const int x = columnViewportPosition(column) + (rightToLeft ? columnWidth(left) - 1 : 0);
            if (!columns->isSectionHidden(column) && x == (rightToLeft ? dirty.right() : dirty.left()))
                painter.fillRect(QRect(x, dirty.top(), 1, dirty.height()), color);
        }
    }
}

bool PacketListView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    // The type check above makes this cast valid, as Qt delivers tooltip requests as QHelpEvent.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = CutTextAt(help->pos());
    if (!text.isEmpty())
        QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
    else
        QToolTip::hideText();
    // Reporting the event as handled keeps the base class from asking the delegate for a tooltip
    // of its own.
    return true;
}

QString PacketListView::CutTextAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return {};
    const QString text = index.data(Qt::DisplayRole).toString();
    // The style leaves this margin on either side of an item's text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // With a margin of 3, a text 90 pixels wide needs 96: a cell of 95 returns the text, one of 96
    // returns nothing.
    return fontMetrics().horizontalAdvance(text) + 2 * margin > visualRect(index).width() ? text : QString();
}
