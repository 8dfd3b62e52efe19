// Axis arithmetic of the rate graph: a round top and step for a value axis, short labels, time steps.
#pragma once

#include <cstdint>
#include <string>

struct ValueScale {
    double top = 1;   // the axis ends here: a whole number of steps
    double step = 1;  // 1, 2 or 5 times a power of ten
};

// The smallest round scale of at most maxSteps steps that holds peak (at least 1).
ValueScale RoundScale(double peak, int maxSteps);
// A value with an SI prefix: "950", "1.5 k", "12 M" (a step below 1 shows one decimal).
std::string ShortNumber(double value);
// The seconds between time labels: the first of 10, 15, 30, 60, 120, 300 s that puts at most
// maxLabels labels on span seconds.
int TimeStep(std::int64_t span, int maxLabels);
