// Tests of the rate buckets: 1 s and 10 s series over a known capture, partial buckets, peak, mean and the window.
#include "stats/RateBuckets.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::int64_t kNs = 1'000'000'000;

struct Point {
    std::int64_t start;
    double datagrams;
    double bytes;
};

void ExpectPoints(const RateSeries& series, const std::vector<Point>& want)
{
    ASSERT_EQ(series.points.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(series.points[i].startSecond, want[i].start) << i;
        EXPECT_DOUBLE_EQ(series.points[i].datagramsPerSecond, want[i].datagrams) << i;
        EXPECT_DOUBLE_EQ(series.points[i].bytesPerSecond, want[i].bytes) << i;
    }
}

TEST(RateBuckets, OneAndTenSecondBucketsOfAKnownCapture)
{
    RateBuckets rates;
    // Seconds 1005 (2 datagrams), 1007, 1012 (3), given out of order as a replay may.
    const std::pair<double, std::uint32_t> datagrams[] = {{1005.1, 100}, {1005.9, 300}, {1012.0, 50}, {1007.5, 10},
                                                          {1012.2, 50},  {1012.99, 50}};
    for (const auto& [second, bytes] : datagrams)
        rates.Add(static_cast<std::int64_t>(second * kNs), bytes);
    ASSERT_EQ(rates.LatestSecond(), 1012);

    const RateSeries one = rates.Series(1, 1012);
    EXPECT_EQ(one.firstSecond, 1005);
    ExpectPoints(one, {{1005, 2, 400}, {1006, 0, 0}, {1007, 1, 10}, {1008, 0, 0}, {1009, 0, 0}, {1010, 0, 0},
                       {1011, 0, 0}, {1012, 3, 150}});
    EXPECT_DOUBLE_EQ(one.peakDatagrams, 3);
    EXPECT_DOUBLE_EQ(one.peakBytes, 400);
    EXPECT_DOUBLE_EQ(one.meanDatagrams, 6.0 / 8);
    EXPECT_DOUBLE_EQ(one.meanBytes, 560.0 / 8);

    // Aligned to multiples of 10; each bucket divided by the seconds of it in the span:
    // 1005..1009 (5 s) and 1010..1012 (3 s).
    const RateSeries ten = rates.Series(10, 1012);
    ExpectPoints(ten, {{1000, 3.0 / 5, 410.0 / 5}, {1010, 3.0 / 3, 150.0 / 3}});
    EXPECT_DOUBLE_EQ(ten.peakDatagrams, 1);
    EXPECT_DOUBLE_EQ(ten.meanDatagrams, 6.0 / 8);

    // A live capture's graph runs on to the clock: idle seconds count as zero.
    const RateSeries later = rates.Series(1, 1014);
    EXPECT_EQ(later.points.size(), 10u);
    EXPECT_DOUBLE_EQ(later.points.back().datagramsPerSecond, 0);
    EXPECT_DOUBLE_EQ(later.meanDatagrams, 6.0 / 10);
}

TEST(RateBuckets, ShowsOnlyTheLastFiveMinutesAndDropsWhatIsOlder)
{
    RateBuckets rates;
    EXPECT_EQ(RateBuckets::SecondOf(-1), -1);  // before 1970: second -1, not 0
    rates.Add(650 * kNs, 1);  // kept, but more than five minutes before the newest
    rates.Add(1000 * kNs, 7);
    const RateSeries series = rates.Series(1, 1000);
    EXPECT_EQ(series.points.size(), static_cast<std::size_t>(RateBuckets::kWindowSeconds));
    EXPECT_EQ(series.firstSecond, 1000 - RateBuckets::kWindowSeconds + 1);
    EXPECT_DOUBLE_EQ(series.peakBytes, 7);
    EXPECT_DOUBLE_EQ(series.meanBytes, 7.0 / RateBuckets::kWindowSeconds);
    // Far older than the newest: not kept, so not in any later series either.
    rates.Add(10 * kNs, 1000);
    EXPECT_DOUBLE_EQ(rates.Series(1, 1000).peakBytes, 7);
    EXPECT_TRUE(RateBuckets().Series(1, 5).points.empty());
}

}  // namespace
