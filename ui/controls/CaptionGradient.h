// The caption banner's gradient as numbers: the bands of colour from the right end to the left.
#pragma once

#include <cstdint>
#include <vector>

struct CaptionColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const CaptionColour&, const CaptionColour&) = default;
};

struct CaptionBand {
    int x = 0;      // left edge
    int width = 0;
    CaptionColour colour;
};

struct CaptionGradient {
    int bandWidth = 1;
    // From the rightmost band to the leftmost one, then the rest at the left in the left colour.
    std::vector<CaptionBand> bands;
    CaptionBand rest;
};

// The gradient of a bar from left to right (right > left): band width S = width / 128, at least 1;
// each band of S pixels, walking from the right edge, takes the right colour moved toward the left
// colour by its left edge's distance from the right edge over the width, truncated toward the right
// colour; what is left at the left end, at most one band wide, has the left colour.
CaptionGradient ComputeCaptionGradient(int left, int right, CaptionColour rightColour, CaptionColour leftColour);
