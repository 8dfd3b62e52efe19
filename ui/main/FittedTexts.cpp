// Cell texts laid out once per room: the whole text where it fits, its elided form where it does not.
#include "ui/main/FittedTexts.h"

#include <QFontMetrics>

#include <memory>

namespace {

// For one line of printable ASCII that does not end in a space, QFontMetrics::elidedText gives the
// text back unchanged exactly when its natural width fits (elision counts trailing spaces, a line's
// natural width does not; other characters may break lines or run right to left).
bool ElisionTellsFit(const QString& text, Qt::TextElideMode mode)
{
    if (mode == Qt::ElideNone || text.size() < 2 || text.back() == QLatin1Char(' '))
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

}  // namespace

QStaticText FittedTexts::Prepared(const QString& text) const
{
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
    laidOut.prepare(QTransform(), m_font);
    return laidOut;
}

const QStaticText& FittedTexts::Fitted(const QString& text, const QFont& font, const QFontMetrics& metrics,
                                       Qt::TextElideMode mode, int room)
{
    if (font != m_font) {
        m_texts.clear();
        m_font = font;
    }
    if (const Fit* cached = m_texts.object(text)) {
        if (cached->cut ? cached->room == room && cached->mode == mode : cached->shown.size().width() <= room)
            return cached->shown;
    }

    auto fit = std::make_unique<Fit>();
    // A text that looks too long for its room is elided first: one layout fewer when it is cut,
    // as the whole text would be laid out only to learn that it does not fit. Either order draws
    // the same; only the cost of a wrong guess differs.
    const bool looksCut = static_cast<qsizetype>(metrics.averageCharWidth()) * text.size() > room;
    if (looksCut && ElisionTellsFit(text, mode)) {
        const QString elided = metrics.elidedText(text, mode, room);
        fit->cut = elided != text;
        fit->shown = Prepared(elided);
    } else {
        fit->shown = Prepared(text);
    }
    if (!fit->cut && fit->shown.size().width() > room) {
        fit->shown = Prepared(metrics.elidedText(text, mode, room));
        fit->cut = true;
    }
    fit->room = room;
    fit->mode = mode;
    Fit* stored = fit.release();
    m_texts.insert(text, stored);
    return stored->shown;
}
