// Row numbers placed from the digit glyphs give the pixels and the size of the same number laid out as a text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStaticText>

#include "ui/main/DigitRuns.h"

namespace {

QImage Blank()
{
    QImage image(160, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

}  // namespace

TEST(DigitRuns, DrawsEveryNumberOnThePixelsOfItsLaidOutText)
{
    DigitRuns runs;
    for (const QFont& font : {QApplication::font(), QFont(QApplication::font().family(), 13, QFont::Bold)}) {
        for (const QString& text : QStringList{"0", "7", "10", "11", "1234567890", "9999999", "10000000", "4711"}) {
            const std::optional<DigitRuns::Run> run = runs.Laid(text, font);
            ASSERT_TRUE(run.has_value()) << text.toStdString();
            QStaticText laidOut(text);
            laidOut.setTextFormat(Qt::PlainText);
            laidOut.prepare(QTransform(), font);
            EXPECT_EQ(run->size, laidOut.size()) << text.toStdString();
            // Fractions of a pixel, as a right-aligned number starts wherever its width leaves it.
            for (const qreal x : {3.0, 3.2, 3.25, 3.4, 3.5, 3.7, 3.875}) {
                QImage expected = Blank();
                QImage drawn = Blank();
                {
                    // A static text is drawn in the painter's font.
                    QPainter painter(&expected);
                    painter.setFont(font);
                    painter.drawStaticText(QPointF(x, 4), laidOut);
                }
                QPainter(&drawn).drawGlyphRun(QPointF(x, 4), run->glyphs);
                EXPECT_TRUE(drawn == expected) << text.toStdString() << " at x " << x;
            }
        }
    }
}

TEST(DigitRuns, GivesNothingForOtherTexts)
{
    DigitRuns runs;
    for (const QString& text : {QString(), QString("-1"), QString("12a"), QString(" 12"), QString("1.5"),
                                 QString::fromUtf8("\xd9\xa1\xd9\xa2")})
        EXPECT_FALSE(runs.Laid(text, QApplication::font()).has_value()) << text.toStdString();
}
