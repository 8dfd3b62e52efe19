// Tests of a replay's progress texts: share of the file read, elapsed and remaining time, a pipe's bytes.
#include "ui/main/ReplayProgress.h"

#include <gtest/gtest.h>

namespace {

// Feeds byte counts and elapsed seconds to the progress calculation and compares the percentage
// and the finished text. No file is read and no clock is asked, so the results depend on the
// arguments alone. The last test checks the byte and duration formatting by itself, including the
// values where a unit changes.
TEST(ReplayProgressTest, AFileShowsItsShareAndTheTimeLeftAtTheRateSoFar)
{
    struct Case {
        std::uint64_t read, size;
        double elapsed;
        int percent;
        const char* text;
    };
    // The time left is elapsed * (size - read) / read: 12 MB in 3 s leaves 36 MB, so 9 s. It is
    // rounded up, so an unfinished file shows at least 0:01, while percent is rounded down and
    // reaches 100 only at the end. Bytes read beyond the size count as the size.
    const Case cases[] = {
        {0, 48'000'000, 0.0, 0, "0 bytes of 48.0 MB, 0:00 elapsed"},
        {12'000'000, 48'000'000, 0.5, 25, "12.0 MB of 48.0 MB, 0:00 elapsed"},  // too early to guess
        {12'000'000, 48'000'000, 3.0, 25, "12.0 MB of 48.0 MB, 0:03 elapsed, 0:09 left"},
        {0, 48'000'000, 5.0, 0, "0 bytes of 48.0 MB, 0:05 elapsed"},  // nothing read: no guess
        {47'999'999, 48'000'000, 10.0, 99, "48.0 MB of 48.0 MB, 0:10 elapsed, 0:01 left"},
        {48'000'000, 48'000'000, 12.0, 100, "48.0 MB of 48.0 MB, 0:12 elapsed, 0:00 left"},
        {60'000'000, 48'000'000, 12.0, 100, "48.0 MB of 48.0 MB, 0:12 elapsed, 0:00 left"},  // grew meanwhile
        {1'000'000'000, 3'000'000'000, 125.0, 33, "1.0 GB of 3.0 GB, 2:05 elapsed, 4:10 left"},
        {1'000'000, 4'000'000'000, 2.0, 0, "1.0 MB of 4.0 GB, 0:02 elapsed, 2:13:18 left"},
        {999, 1000, 1.0, 99, "999 bytes of 1.0 KB, 0:01 elapsed, 0:01 left"},
    };
    for (const Case& c : cases) {
        const ReplayProgress progress = ComputeReplayProgress(c.read, c.size, c.elapsed);
        EXPECT_EQ(progress.percent, c.percent) << c.text;
        EXPECT_EQ(progress.text, c.text);
    }
}

TEST(ReplayProgressTest, APipeShowsTheBytesReadWithoutAShare)
{
    // Size 0 stands for an unknown total; percent is then -1, which no real share can be, and the
    // text has neither total nor time left.
    const ReplayProgress progress = ComputeReplayProgress(12'345'678, 0, 61.0);
    EXPECT_EQ(progress.percent, -1);
    EXPECT_EQ(progress.text, "12.3 MB read, 1:01 elapsed");
    EXPECT_EQ(ComputeReplayProgress(1, 0, 0.0).text, "1 byte read, 0:00 elapsed");
}

TEST(ReplayProgressTest, ByteCountsAndDurations)
{
    EXPECT_EQ(ByteCountText(999), "999 bytes");
    EXPECT_EQ(ByteCountText(1000), "1.0 KB");
    EXPECT_EQ(ByteCountText(999'949), "999.9 KB");
    // 999'950 bytes would round to 1000.0 KB, so the next unit is taken; one byte less still
    // rounds to 999.9 KB.
    EXPECT_EQ(ByteCountText(999'950), "1.0 MB") << "never 1000.0 KB";
    // TB is the largest unit, so the number before it may grow past 1000.
    EXPECT_EQ(ByteCountText(5'000'000'000'000'000ull), "5000.0 TB");
    // Durations drop the fraction, so 59.9 s is not yet a minute; hours appear from 3600 s on, and
    // negative input shows as zero.
    EXPECT_EQ(DurationText(59.9), "0:59");
    EXPECT_EQ(DurationText(3600), "1:00:00");
    EXPECT_EQ(DurationText(-3), "0:00");
}

}  // namespace
