// The bar of a share: the palette's highlight, faded, over the cell's width times the share.
#include "ui/stats/ShareBarDelegate.h"

#include <algorithm>

#include <QPainter>

#include "ui/stats/StatsTableModel.h"

void ShareBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant share = index.data(StatsTableModel::kShareRole);
    if (share.isValid()) {
        const double part = std::clamp(share.toDouble(), 0.0, 1.0);
        QRect bar = option.rect.adjusted(2, 3, -2, -3);
        bar.setWidth(static_cast<int>(bar.width() * part));
        QColor colour = option.palette.color(QPalette::Highlight);
        colour.setAlpha(110);
        painter->fillRect(bar, colour);
    }
    QStyledItemDelegate::paint(painter, option, index);
}
