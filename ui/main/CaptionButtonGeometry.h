// Where the caption's tray button and its glyph lie, from the window's frame and caption metrics.
#pragma once

// A rectangle by its edges; right and bottom lie just outside it.
struct EdgeRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const EdgeRect&) const = default;
};

struct CaptionMetrics {
    int sizingFrameWidth = 4;
    int sizingFrameHeight = 4;
    int dialogFrameWidth = 3;
    int dialogFrameHeight = 3;
    int captionHeight = 19;
    int borderHeight = 1;
    int buttonWidth = 18;   // width of a caption button (cx, cxSize)
    int buttonHeight = 18;  // height of a caption button (cySize)
};

// The caption area in window coordinates (origin at the window's outer top-left corner).
EdgeRect CaptionRect(const CaptionMetrics& metrics, int windowWidth, bool sizingBorder);
// The tray button: cx − 2 pixels wide, just left of the three standard caption buttons.
EdgeRect CaptionButtonRect(const EdgeRect& caption, int buttonWidth);
// The glyph, a small square outlined in black; one pixel further right while pushed.
EdgeRect CaptionGlyphRect(const EdgeRect& button, int buttonWidth, int buttonHeight, bool pushed);

// Metrics for a button that stands in a bar of barHeight pixels: a square of barHeight − 4.
CaptionMetrics MenuBarCaptionMetrics(int barHeight);
