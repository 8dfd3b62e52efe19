// The rate graph's axis arithmetic: round scales, short labels and time steps, as tables.
#include "ui/stats/GraphScale.h"

#include <gtest/gtest.h>

namespace {

// Checks the numbers on the graph's axes. The value scale must reach the peak with a round step
// and no more steps than asked, numbers are shortened with a unit letter, and the time step grows
// as room for labels shrinks.
TEST(GraphScale, RoundScalesHoldThePeakInAtMostTheStepsAsked)
{
    const struct {
        double peak;
        double top;
        double step;
    } cases[] = {{0, 1, 0.2}, {-3, 1, 0.2}, {1, 1, 0.2}, {3, 3, 1}, {89, 100, 20}, {70000, 80000, 20000}, {2000, 2000, 500},
                 {0.3, 0.3, 0.1}, {11427704, 15000000, 5000000}};
    for (const auto& c : cases) {
        // For a peak of 89 a step of 10 would need nine steps, so 20 is taken and the top becomes
        // 100.
        const ValueScale scale = RoundScale(c.peak, 5);
        EXPECT_DOUBLE_EQ(scale.top, c.top) << c.peak;
        EXPECT_DOUBLE_EQ(scale.step, c.step) << c.peak;
        EXPECT_GE(scale.top, c.peak);
        // The small allowance absorbs rounding in the division.
        EXPECT_LE(scale.top / scale.step, 5.0 + 1e-9) << c.peak;
    }
}

TEST(GraphScale, ShortNumbersAndTimeSteps)
{
    const struct {
        double value;
        const char* text;
    } numbers[] = {{0, "0"}, {950, "950"}, {1500, "1.5 k"}, {20000, "20 k"}, {12000000, "12 M"}, {0.5, "0.5"},
                   {3e12, "3 T"}};
    for (const auto& n : numbers)
        EXPECT_EQ(ShortNumber(n.value), n.text) << n.value;

    // Six labels over 300 seconds rule out 30, which gives ten steps, and lead to 60. No room for
    // labels still yields a step.
    const struct {
        std::int64_t span;
        int labels;
        int step;
    } steps[] = {{300, 30, 10}, {300, 10, 30}, {300, 6, 60}, {300, 2, 120}, {300, 1, 300}, {25, 9, 10}, {300, 0, 300}};
    for (const auto& s : steps)
        EXPECT_EQ(TimeStep(s.span, s.labels), s.step) << s.span << " " << s.labels;
}

}  // namespace
