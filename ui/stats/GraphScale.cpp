// Round axis scales and short number labels for the rate graph.
#include "ui/stats/GraphScale.h"

#include <cmath>
#include <cstdio>

// Works out axis scales, labels and time steps as pure functions. For a peak of 730 and 5 steps,
// RoundScale starts at 100, which needs 8 steps, then tries 200, which needs 4, and returns a top
// of 800.
ValueScale RoundScale(double peak, int maxSteps)
{
    // Written as a negation so that NaN also becomes 1.
    if (!(peak > 0))
        peak = 1;
    if (maxSteps < 1)
        maxSteps = 1;
    const double rough = peak / maxSteps;
    double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (;;) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            const double step = factor * power;
            // The small allowance keeps rounding noise from adding a step.
            const double steps = std::ceil(peak / step - 1e-9);
            if (steps <= maxSteps)
                return {std::max(1.0, steps) * step, step};
        }
        power *= 10;
    }
}

std::string ShortNumber(double value)
{
    static const char* const prefixes[] = {"", " k", " M", " G", " T"};
    int prefix = 0;
    while (std::fabs(value) >= 1000 && prefix < 4) {
        value /= 1000;
        ++prefix;
    }
    char text[32];
    const bool whole = std::fabs(value - std::round(value)) < 1e-6;
    std::snprintf(text, sizeof text, whole ? "%.0f%s" : "%.1f%s", value, prefixes[prefix]);
    return text;
}

int TimeStep(std::int64_t span, int maxLabels)
{
    if (maxLabels < 1)
        maxLabels = 1;
    // For 600 s and 6 labels, 60 gives 10 and 120 gives 5, so 120 is taken.
    for (const int step : {10, 15, 30, 60, 120, 300})
        if (span / step <= maxLabels)
            return step;
    return 300;
}
