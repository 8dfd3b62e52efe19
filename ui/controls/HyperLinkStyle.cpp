// The hyperlink control's colour choice, style change and fitting arithmetic.
#include "ui/controls/HyperLinkStyle.h"

#include <algorithm>
#include <cmath>

// Works out a link's look from plain values, without keeping state. The text colour goes by
// priority: hover if its style bit is set, then active unless disabled, then visited or plain, so
// a visited link still shows the active colour while active. Contrast comes from luminance, and
// Readable uses it to search for a legible colour. The rest computes style bits and the fitted
// rectangle.
QColor HyperLinkStyle::TextColour(bool hovering, bool active, bool visited, unsigned style)
{
    if (hovering && (style & LinkHoverColour) != 0)
        return HoverColour();
    if ((style & LinkNoActiveColour) == 0 && active)
        return ActiveColour();
    return visited ? VisitedColour() : LinkColour();
}

namespace {

// A colour channel's share of the luminance, from its sRGB value.
double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour)
{
    return 0.2126 * Linear(colour.redF()) + 0.7152 * Linear(colour.greenF()) + 0.0722 * Linear(colour.blueF());
}

}  // namespace

double HyperLinkStyle::ContrastRatio(const QColor& first, const QColor& second)
{
    const double a = Luminance(first);
    const double b = Luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor HyperLinkStyle::Readable(const QColor& colour, const QColor& background, double minimum)
{
    if (ContrastRatio(colour, background) >= minimum)
        return colour;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const QColor target = ContrastRatio(white, background) > ContrastRatio(black, background) ? white : black;
    // Steps of 1/64 of the way: the first that reads well keeps as much of the colour as it can.
    constexpr int kSteps = 64;
    // Black on a black background heads for white: step 29 gives a ratio of about 4.46, step 30
    // about 4.73, so the grey at 30/64 is returned.
    for (int step = 1; step <= kSteps; ++step) {
        const double t = static_cast<double>(step) / kSteps;
        const auto towards = [t](double from, double to) { return static_cast<float>(from + (to - from) * t); };
        const QColor mixed = QColor::fromRgbF(towards(colour.redF(), target.redF()),
                                              towards(colour.greenF(), target.greenF()),
                                              towards(colour.blueF(), target.blueF()));
        if (ContrastRatio(mixed, background) >= minimum)
            return mixed.toRgb();
    }
    // Reached when even the full way misses minimum. With 4.5 the better of black and white always
    // suffices, as their two ratios multiply to 21.
    return target;
}

std::optional<unsigned> HyperLinkStyle::ChangedStyle(unsigned style, unsigned remove, unsigned add)
{
    if ((remove & add) != 0)
        return std::nullopt;
    // From the default 0x15, removing 0x01 and adding 0x02 gives 0x16.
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
        // Halving truncates: height 40 with text 15 shrinks by 12 at each end and leaves 16. Text
        // taller than the window makes shrink negative, so the control grows.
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
