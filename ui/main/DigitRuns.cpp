// The digit glyphs of a font, learnt once and checked pair by pair, placed at their advances for each row number.
#include "ui/main/DigitRuns.h"

#include <QList>
#include <QPointF>
#include <QTextLayout>

namespace {

// The glyph runs of one unwrapped line of text, and its natural size.
QList<QGlyphRun> LaidOut(const QString& text, const QFont& font, QSizeF& size)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    layout.endLayout();
    size = layout.boundingRect().size();
    return layout.glyphRuns();
}

}  // namespace

void DigitRuns::Learn(const QFont& font)
{
    m_font = font;
    m_learnt = true;
    m_usable = false;
    QSizeF size;
    const QList<QGlyphRun> runs = LaidOut(QStringLiteral("0123456789"), font, size);
    if (runs.size() != 1 || runs[0].glyphIndexes().size() != 10)
        return;
    const QList<quint32> glyphs = runs[0].glyphIndexes();
    const QList<QPointF> positions = runs[0].positions();
    for (int d = 0; d < 10; ++d) {
        m_glyph[d] = glyphs[d];
        m_advance[d] = (d < 9 ? positions[d + 1].x() : size.width()) - positions[d].x();
    }
    m_baseline = positions[0].y();
    m_height = size.height();
    // Every pair alone: the same two glyphs, the second one advance after the first, no wider.
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) {
            QSizeF pairSize;
            const QString pair = QString(QChar(u'0' + a)) + QChar(u'0' + b);
            const QList<QGlyphRun> pairRuns = LaidOut(pair, font, pairSize);
            if (pairRuns.size() != 1 || pairRuns[0].glyphIndexes() != QList<quint32>{m_glyph[a], m_glyph[b]})
                return;
            const QList<QPointF> at = pairRuns[0].positions();
            if (at[0].x() != 0 || at[1].x() != m_advance[a] || pairSize.width() != m_advance[a] + m_advance[b] ||
                at[0].y() != m_baseline || at[1].y() != m_baseline || pairSize.height() != m_height)
                return;
        }
    }
    m_digits = runs[0];
    m_usable = true;
}

std::optional<DigitRuns::Run> DigitRuns::Laid(const QString& text, const QFont& font)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    if (!m_learnt || font != m_font)
        Learn(font);
    if (!m_usable)
        return std::nullopt;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    // Advances are whole 64ths of a pixel, so their sums are exact, as the layout's.
    qreal x = 0;
    for (const QChar c : text) {
        const int d = c.unicode() - u'0';
        glyphs.append(m_glyph[d]);
        positions.append(QPointF(x, m_baseline));
        x += m_advance[d];
    }
    Run run;
    run.glyphs.setRawFont(m_digits.rawFont());
    run.glyphs.setGlyphIndexes(glyphs);
    run.glyphs.setPositions(positions);
    run.size = QSizeF(x, m_height);
    return run;
}
