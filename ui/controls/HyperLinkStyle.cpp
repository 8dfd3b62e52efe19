// The hyperlink control's colour choice, style change and fitting arithmetic.
#include "ui/controls/HyperLinkStyle.h"

QColor HyperLinkStyle::TextColour(bool hovering, bool active, bool visited, unsigned style)
{
    if (hovering && (style & LinkHoverColour) != 0)
        return HoverColour();
    if ((style & LinkNoActiveColour) == 0 && active)
        return ActiveColour();
    return visited ? VisitedColour() : LinkColour();
}

std::optional<unsigned> HyperLinkStyle::ChangedStyle(unsigned style, unsigned remove, unsigned add)
{
    if ((remove & add) != 0)
        return std::nullopt;
    return (style & ~remove) | add;
}

QRect HyperLinkStyle::FittedGeometry(const QRect& window, const QSize& client, const QSize& text,
                                     Qt::Alignment alignment)
{
    // Edges as left, top, right and bottom with the right and bottom edges just outside.
    int left = window.x();
    int top = window.y();
    int right = window.x() + window.width();
    int bottom = window.y() + window.height();

    if (alignment & Qt::AlignVCenter) {
        const int shrink = (bottom - top - text.height()) / 2;
        top += shrink;
        bottom -= shrink;
    } else {
        bottom = top + text.height();
    }

    if (alignment & Qt::AlignHCenter) {
        const int shrink = (right - left - text.width()) / 2;
        left += shrink;
        right -= shrink;
    } else if (alignment & Qt::AlignRight) {
        left = right - text.width();
    } else {
        right = left + text.width();
    }

    const int borderWidth = window.width() - client.width();
    const int borderHeight = window.height() - client.height();
    return QRect(left, top, right - left + borderWidth, bottom - top + borderHeight);
}
