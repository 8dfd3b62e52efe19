// The band arithmetic of the caption banner's gradient.
#include "ui/controls/CaptionGradient.h"

#include <algorithm>
#include <cstdlib>

namespace {

// a moved toward b by t / w of the way, the division truncated toward a.
std::uint8_t Blend(std::uint8_t a, std::uint8_t b, int t, int w)
{
    const int magnitude = std::abs(int{b} - int{a}) * t / w;
    return static_cast<std::uint8_t>(b >= a ? a + magnitude : a - magnitude);
}

}  // namespace

CaptionGradient ComputeCaptionGradient(int left, int right, CaptionColour rightColour, CaptionColour leftColour)
{
    CaptionGradient gradient;
    const int width = right - left;
    if (width <= 0)
        return gradient;
    gradient.bandWidth = std::max(1, width / 128);
    const int s = gradient.bandWidth;
    int x = right;
    while (x > s) {
        x -= s;
        const int t = right - x - left;
        const CaptionColour colour{Blend(rightColour.red, leftColour.red, t, width),
                                   Blend(rightColour.green, leftColour.green, t, width),
                                   Blend(rightColour.blue, leftColour.blue, t, width)};
        gradient.bands.push_back({x, s, colour});
    }
    gradient.rest = {0, x, leftColour};
    return gradient;
}
