// Configuration and event forwarding of the packet list's view.
#include "ui/main/PacketListView.h"

#include <array>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

PacketListView::PacketListView(QWidget* parent) : QTableView(parent)
{
    setShowGrid(true);
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit rowRightClicked(viewport()->mapToGlobal(pos)); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { emit rowDoubleClicked(); });

    // Every row has the same height and is never measured, so millions of rows stay cheap.
    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 4);
    rows->setMinimumSectionSize(1);
    rows->hide();

    QHeaderView* columns = horizontalHeader();
    columns->setSectionsMovable(true);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

int PacketListView::SelectedRow() const
{
    if (selectionModel() == nullptr)
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QRect PacketListView::SelectedRowOnScreen() const
{
    const int row = SelectedRow();
    if (row < 0)
        return {};
    const QRect local(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
    return QRect(viewport()->mapToGlobal(local.topLeft()), local.size());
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
    default:
        QTableView::keyPressEvent(event);
    }
}

void PacketListView::mouseReleaseEvent(QMouseEvent* event)
{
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
    m_inDoubleClick = event->button() == Qt::LeftButton;
    QTableView::mouseDoubleClickEvent(event);
}
