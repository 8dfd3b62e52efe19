// The hyperlink control's style bits, colours and the arithmetic behind its look, without a widget.
#pragma once

#include <optional>

#include <QColor>
#include <QRect>
#include <QSize>
#include <Qt>

struct HyperLinkStyle {
    static constexpr unsigned LinkUnderline = 0x01;       // the own font is underlined
    static constexpr unsigned LinkHoverColour = 0x02;     // the hover colour while the pointer is over it
    static constexpr unsigned LinkFitText = 0x04;         // the control shrinks to its text
    static constexpr unsigned LinkOpenOnPress = 0x08;     // open on button press instead of release
    static constexpr unsigned LinkFocusOnClick = 0x10;    // a button press takes the focus
    static constexpr unsigned LinkPlainCursor = 0x20;     // no hand cursor
    static constexpr unsigned LinkNoActiveColour = 0x40;  // the active colour is never used
    static constexpr unsigned kDefaultStyle = LinkUnderline | LinkFitText | LinkFocusOnClick;

    static QColor LinkColour() { return QColor(0, 0, 255); }
    static QColor ActiveColour() { return QColor(0, 255, 0); }
    static QColor HoverColour() { return QColor(255, 0, 0); }
    static QColor VisitedColour() { return QColor(0, 0, 0); }

    // The text colour for the control's flags and style.
    static QColor TextColour(bool hovering, bool active, bool visited, unsigned style);

    // The least contrast a text colour keeps with its background (the common guideline for body text).
    static constexpr double kMinimumContrast = 4.5;
    // The contrast ratio of two colours, from 1 (the same) to 21 (black on white): (L1 + 0.05) / (L2 + 0.05)
    // of their relative luminances, the lighter one above.
    static double ContrastRatio(const QColor& first, const QColor& second);
    // colour where it has at least minimum contrast with background; else colour moved towards black
    // or white, whichever stands out more on background, just far enough.
    static QColor Readable(const QColor& colour, const QColor& background, double minimum = kMinimumContrast);

    // The style after removing remove and adding add; none when the two share a bit.
    static std::optional<unsigned> ChangedStyle(unsigned style, unsigned remove, unsigned add);

    // The geometry FitToText gives a control: window is its rectangle in the parent, client the size
    // inside its border, text the extent of its text. Vertically centred controls shrink evenly from
    // top and bottom, others to the text's height from the top; centred texts shrink evenly from both
    // sides, right-aligned ones from the left, others from the right. The border is kept.
    static QRect FittedGeometry(const QRect& window, const QSize& client, const QSize& text, Qt::Alignment alignment);
};
