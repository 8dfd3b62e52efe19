// The capture file writers' flush rule, timed by a fake clock: a flush once the last is a second old.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/CaptureFileWriter.h"

namespace {

// A writer that only counts its flushes, on a clock the test moves.
class CountingWriter : public CaptureFileWriter {
public:
    explicit CountingWriter(const std::timespec& now) : CaptureFileWriter("counted.pcap", [&now] { return now; }) {}
    void Write(const unsigned char*, std::size_t, const std::timespec&) override {}
    bool Flush() override
    {
        ++flushes;
        NoteFlushed();
        return !Failed();
    }
    bool Close() override { return Flush(); }
    void FailWith(int error) { Fail(error); }

    int flushes = 0;
};

}  // namespace

TEST(CaptureFileWriterFlush, FlushesOnceTheLastFlushIsASecondOld)
{
    struct Step {
        std::timespec now;
        int flushes;  // the count after FlushIfDue at now
    };
    // Opened at 100.7 s: due from 101.7 s on, then a second after each flush.
    const std::vector<Step> steps = {{{100, 700000000}, 0}, {{101, 0}, 0},         {{101, 699999999}, 0},
                                     {{101, 700000000}, 1}, {{101, 900000000}, 1}, {{102, 699999999}, 1},
                                     {{103, 0}, 2},         {{103, 999999999}, 2}, {{104, 0}, 3},
                                     {{110, 500000000}, 4}, {{111, 400000000}, 4}, {{111, 500000000}, 5}};
    std::timespec now{100, 700000000};
    CountingWriter writer(now);
    for (const Step& step : steps) {
        now = step.now;
        SCOPED_TRACE(std::to_string(now.tv_sec) + "." + std::to_string(now.tv_nsec));
        EXPECT_TRUE(writer.FlushIfDue());
        EXPECT_EQ(writer.flushes, step.flushes);
    }
}

TEST(CaptureFileWriterFlush, AFlushOfItsOwnRestartsTheSecond)
{
    std::timespec now{50, 0};
    CountingWriter writer(now);
    now = {50, 800000000};
    writer.Flush();
    now = {51, 500000000};
    writer.FlushIfDue();
    EXPECT_EQ(writer.flushes, 1);
    now = {51, 800000000};
    writer.FlushIfDue();
    EXPECT_EQ(writer.flushes, 2);
}

TEST(CaptureFileWriterFlush, AFailedWriterSaysSoWhetherOrNotAFlushIsDue)
{
    std::timespec now{7, 0};
    CountingWriter writer(now);
    writer.FailWith(ENOSPC);
    EXPECT_FALSE(writer.FlushIfDue());
    EXPECT_EQ(writer.flushes, 0);
    now = {8, 0};
    EXPECT_FALSE(writer.FlushIfDue());
    EXPECT_EQ(writer.flushes, 1);
}
