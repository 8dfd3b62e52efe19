// A cache of cell texts laid out for drawing at the width of their cell, cut with an ellipsis where they do not fit.
#pragma once

#include <QCache>
#include <QFont>
#include <QStaticText>
#include <QString>

class QFontMetrics;

// Gives the laid-out text a cell draws: the text itself when its natural width fits the room, else
// the text as QFontMetrics::elidedText cuts it. A text is laid out once for a room; a later call
// at a room it fits in, or at the same room it was cut for, draws from the cache.
class FittedTexts {
public:
    explicit FittedTexts(int capacity) : m_texts(capacity) {}

    const QStaticText& Fitted(const QString& text, const QFont& font, const QFontMetrics& metrics,
                              Qt::TextElideMode mode, int room);

private:
    struct Fit {
        QStaticText shown;
        bool cut = false;
        int room = 0;  // the room a cut text was cut for
        Qt::TextElideMode mode = Qt::ElideNone;
    };

    QStaticText Prepared(const QString& text) const;

    QCache<QString, Fit> m_texts;
    QFont m_font;  // the font the cached texts were laid out in
};
