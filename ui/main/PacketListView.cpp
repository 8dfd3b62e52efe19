// Configuration and event forwarding of the packet list's view.
#include "ui/main/PacketListView.h"

#include <array>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include "ui/main/PacketRowDelegate.h"

PacketListView::PacketListView(QWidget* parent) : QTableView(parent)
{
    setShowGrid(true);
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new PacketRowDelegate(this));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit rowRightClicked(viewport()->mapToGlobal(pos)); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { emit rowDoubleClicked(); });
    // Only the user's own moves trigger actions; scrolling to a new row sets the value directly.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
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
        scrollToBottom();
        emit endPressed();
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

void PacketListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTableView::selectionChanged(selected, deselected);
    if (!selected.isEmpty())
        emit rowSelected();
}

bool PacketListView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = CutTextAt(help->pos());
    if (!text.isEmpty())
        QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
    else
        QToolTip::hideText();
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
    return fontMetrics().horizontalAdvance(text) + 2 * margin > visualRect(index).width() ? text : QString();
}
