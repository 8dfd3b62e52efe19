// The caption button's rectangle and glyph arithmetic.
#include "ui/main/CaptionButtonGeometry.h"

// Works out the button and its glyph in whole pixels from frame and caption sizes. CaptionRect
// gives the area, CaptionButtonRect measures the button back from that area's right edge, and
// CaptionGlyphRect sets the square inside the button. MenuBarCaptionMetrics picks sizes that make
// the same formulas yield a square button.
EdgeRect CaptionRect(const CaptionMetrics& metrics, int windowWidth, bool sizingBorder)
{
    const int fx = sizingBorder ? metrics.sizingFrameWidth : metrics.dialogFrameWidth;
    const int fy = sizingBorder ? metrics.sizingFrameHeight : metrics.dialogFrameHeight;
    return {fx - 2, fy, windowWidth - fx - 2, fy + metrics.captionHeight - metrics.borderHeight};
}

EdgeRect CaptionButtonRect(const EdgeRect& caption, int buttonWidth)
{
    return {caption.right - 4 * buttonWidth + 4, caption.top + 2, caption.right - 3 * buttonWidth + 2,
            caption.bottom - 2};
}

EdgeRect CaptionGlyphRect(const EdgeRect& button, int buttonWidth, int buttonHeight, bool pushed)
{
    // The divisions truncate: for width and height 18, a is 91 / 16 + 2 = 7 and b is 117 / 16 + 2
    // = 9, a glyph 2 pixels wide and high.
    const int a = (7 * (buttonWidth - 5)) / 16 + 2;
    const int b = (9 * (buttonHeight - 5)) / 16 + 2;
    const int d = pushed ? 1 : 0;
    return {button.left + d + 3 + a, button.top + 2 + a, button.left + d + 3 + b, button.top + 2 + b};
}

CaptionMetrics MenuBarCaptionMetrics(int barHeight)
{
    CaptionMetrics metrics;
    // The button's height is caption − border − 4 and its width cx − 2: both barHeight − 4.
    metrics.captionHeight = barHeight + 1;
    metrics.borderHeight = 1;
    metrics.buttonWidth = barHeight - 2;
    metrics.buttonHeight = barHeight - 2;
    return metrics;
}
