// Paints the etched group rectangle and its title over the top line.
#include "ui/options/GroupFrame.h"

#include <QPainter>

// Draws an etched frame with a title set into its top edge, and lets mouse events pass through to
// whatever lies beneath.
GroupFrame::GroupFrame(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GroupFrame::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const int top = metrics.height() / 2;
    // drawRect paints one pixel beyond the given width and height, and the light copy is shifted
    // by one more, hence the 2.
    const QRect box(0, top, width() - 2, height() - top - 2);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(box);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(box.translated(1, 1));
    if (m_title.isEmpty())
        return;
    const int indent = metrics.averageCharWidth() * 3 / 2;
    const QRect title(indent, 0, metrics.horizontalAdvance(m_title) + metrics.averageCharWidth(), metrics.height());
    // Blanks both lines behind the title, so it has to come after the rectangles and before the
    // text.
    painter.fillRect(title, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(title, Qt::AlignCenter | Qt::TextSingleLine, m_title);
}
