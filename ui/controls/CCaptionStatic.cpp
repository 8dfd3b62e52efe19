// Paints the caption banner: a cached gradient with the embossed banner text, and the control's text over it.
#include "ui/controls/CCaptionStatic.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

namespace {

// Keeps the three colour channels and drops alpha. Each channel is 0 to 255, so the casts lose
// nothing.
CaptionColour ToCaption(const QColor& colour)
{
    return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
            static_cast<std::uint8_t>(colour.blue())};
}

QColor ToQColor(const CaptionColour& colour)
{
    return QColor(colour.red, colour.green, colour.blue);
}

}  // namespace

CCaptionStatic::CCaptionStatic(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // Taken from the palette once, here; paintEvent uses the stored colour and does not ask the
    // palette again.
    m_textColour = CaptionTextColour();
}

CCaptionStatic::~CCaptionStatic() = default;

// Only the text over the banner changes, so the cached background stays valid and is reused by
// this repaint.
void CCaptionStatic::SetText(const QString& text)
{
    m_text = text;
    repaint();
}

CaptionColour CCaptionStatic::LeftColour() const
{
    return ToCaption(palette().color(QPalette::Active, QPalette::Highlight));
}

CaptionColour CCaptionStatic::RightColour() const
{
    return ToCaption(palette().color(QPalette::Active, QPalette::Window));
}

QColor CCaptionStatic::CaptionTextColour() const
{
    return palette().color(QPalette::Active, QPalette::HighlightedText);
}

QColor CCaptionStatic::InactiveCaptionTextColour() const
{
    return palette().color(QPalette::Active, QPalette::Dark);
}

// height is the room for the whole line, not the pixel size. The size starts at height and shrinks
// until the measured line fits: a face 21 pixels high at size 18 is tried again at 17. It stops at
// 1, so a zero or negative height still gives a usable font. Weights from 700 up are bold, all
// others normal.
QFont CCaptionStatic::CellFont(const QString& face, int height, int weight)
{
    QFont font;
    if (!face.isEmpty())
        font.setFamily(face);
    font.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    int pixels = std::max(1, height);
    font.setPixelSize(pixels);
    while (pixels > 1 && QFontMetrics(font).height() > height)
        font.setPixelSize(--pixels);
    return font;
}

void CCaptionStatic::BuildBackground()
{
    const QRect client = contentsRect();
    const int width = client.width();
    const int height = client.height();
    ++m_backgroundBuilds;
    // At least 1 x 1, because a QPainter cannot draw on an empty pixmap.
    m_background = QPixmap(std::max(1, width), std::max(1, height));
    QPainter painter(&m_background);
    const CaptionGradient gradient = ComputeCaptionGradient(0, width, RightColour(), LeftColour());
    for (const CaptionBand& band : gradient.bands)
        painter.fillRect(band.x, 0, band.width, height, ToQColor(band.colour));
    // Painted after the bands, from the left edge, so it covers whatever they left there.
    painter.fillRect(0, 0, gradient.rest.width, height, ToQColor(gradient.rest.colour));

    if (!m_bannerFont)
        m_bannerFont = CellFont(m_faceName, 18, 700);
    painter.setFont(*m_bannerFont);
    const QRect area(0, 0, width - 5, height);
    const int flags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.setPen(CaptionTextColour());
    // The emboss is two passes: the light text one pixel right and down, then the dark text over
    // it, leaving a light edge. In the other order the light copy would cover the dark one.
    painter.drawText(area.translated(1, 1), flags, m_bannerText);
    painter.setPen(InactiveCaptionTextColour());
    painter.drawText(area, flags, m_bannerText);
}

void CCaptionStatic::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    const QRect client = contentsRect();
    // The gradient and the banner depend on the size, so they are drawn again when it changes and
    // otherwise only copied.
    if (m_background.isNull() || m_background.size() != client.size())
        BuildBackground();
    QPainter painter(this);
    painter.drawPixmap(client.topLeft(), m_background);

    // Without a face name the parent's font is used, read at each paint; a named font is built at
    // its first use and kept.
    if (m_faceName.isEmpty()) {
        painter.setFont(parentWidget() != nullptr ? parentWidget()->font() : font());
    } else {
        if (!m_textFont)
            m_textFont = CellFont(m_faceName, m_fontHeight, m_fontWeight);
        painter.setFont(*m_textFont);
    }
    painter.setPen(m_textColour);
    painter.drawText(client.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}
