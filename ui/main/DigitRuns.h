// Row numbers drawn from the font's ten digit glyphs, placed as the text layout places them, without shaping each number.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

// Shaping a number only to learn that its digits sit one advance apart takes most of the time a
// new page of rows spends on its number column. The digits are laid out once per font, and every
// pair of them, to check that the font shapes a digit the same whatever digit stands next to it
// (one glyph each, no kerning); where it does not, Laid gives nothing and the caller lays the text out.
class DigitRuns {
public:
    struct Run {
        QGlyphRun glyphs;  // positions from the text's top left, as a laid-out text's
        QSizeF size;       // the laid-out text's natural size
    };

    // The glyphs of text when it holds only the digits 0 to 9 and the font allows it.
    std::optional<Run> Laid(const QString& text, const QFont& font);

private:
    void Learn(const QFont& font);

    QFont m_font;
    bool m_learnt = false;
    bool m_usable = false;
    QGlyphRun m_digits;                       // the ten digits' glyph run, for its raw font
    std::array<quint32, 10> m_glyph{};
    std::array<qreal, 10> m_advance{};
    qreal m_baseline = 0;
    qreal m_height = 0;
};
