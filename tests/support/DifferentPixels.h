// The number of pixels at which two images of the same size differ (the paint tests' measure; glyphs placed half a pixel apart differ in hundreds).
#pragma once

#include <QImage>

inline int DifferentPixels(const QImage& a, const QImage& b)
{
    int different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            different += a.pixel(x, y) != b.pixel(x, y);
    return different;
}
