// PacketRowDelegate: the cell drawn by the style without its text, then the text as a cached QStaticText.
#include "ui/main/PacketRowDelegate.h"

#include <QApplication>
#include <QPainter>

void PacketRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = cell.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    QString text = cell.text;
    cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    if (text.isEmpty())
        return;

    // The same margin and colours the style gives an item's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = cell.rect.adjusted(margin, 0, -margin, 0);
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    const QPalette::ColorRole role = (cell.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    // One line, as the styled delegate shows a text without wrapping.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);

    painter->save();
    painter->setPen(cell.palette.color(group, role));
    painter->setClipRect(room, Qt::IntersectClip);
    // A row number that fits is drawn from the digit glyphs; any other text, or where it does not
    // fit, the text cut with its ellipsis, from the laid-out texts.
    const std::optional<DigitRuns::Run> digits = m_digits.Laid(text, cell.font);
    const bool fromDigits = digits && digits->size.width() <= room.width();
    const QStaticText* laidOut =
        fromDigits ? nullptr : &m_texts.Fitted(text, cell.font, cell.fontMetrics, cell.textElideMode, room.width());
    // Where the style puts a line: from the left of the room, moved right by what it leaves free
    // on a right-aligned line, and centred in whole pixels.
    const QSizeF size = fromDigits ? digits->size : laidOut->size();
    const qreal x = (QStyle::visualAlignment(cell.direction, cell.displayAlignment) & Qt::AlignRight)
                        ? room.x() + room.width() - size.width()
                        : room.x();
    const QRect line = QStyle::alignedRect(Qt::LeftToRight, cell.displayAlignment & Qt::AlignVertical_Mask,
                                           QSize(room.width(), qRound(size.height())), room);
    if (fromDigits)
        painter->drawGlyphRun(QPointF(x, line.top()), digits->glyphs);
    else
        painter->drawStaticText(QPointF(x, line.top()), *laidOut);
    painter->restore();
}
