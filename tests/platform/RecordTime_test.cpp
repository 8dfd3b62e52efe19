// Record times: pcap seconds past 2038 read as unsigned, and a sub-second field that never moves the second.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/RecordTime.h"

TEST(RecordTime, SecondsAsStoredAndSubSecondsThatNeverMoveThem)
{
    struct Case {
        const char* name;
        long seconds;      // tv_sec as libpcap hands it over
        long nanoseconds;  // tv_usec of a handle opened with nanosecond precision
        bool unsignedSeconds;
        std::int64_t expectedSeconds;
        long expectedNanoseconds;
    };
    const Case cases[] = {
        {"ordinary", 1075626303, 250000000, true, 1075626303, 250000000},
        // libpcap widens a pcap file's 32-bit seconds as a signed number.
        {"2^31 seconds, 2038", -2147483648L, 0, true, 2147483648LL, 0},
        {"last second of 2106", -1, 0, true, 4294967295LL, 0},
        {"pcapng seconds are 64-bit already", 4294967296L, 5, false, 4294967296LL, 5},
        {"a second of nanoseconds", 1700000000, 1000000000L, true, 1700000000, 0},
        {"microseconds field with the top bit set", 1700000000, -1000L, true, 1700000000, 0},
        {"the last valid nanosecond", 1700000000, 999999999L, true, 1700000000, 999999999L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timeval stamp{};
        stamp.tv_sec = c.seconds;
        stamp.tv_usec = c.nanoseconds;
        const std::timespec when = RecordTime(stamp, c.unsignedSeconds);
        EXPECT_EQ(static_cast<std::int64_t>(when.tv_sec), c.expectedSeconds);
        EXPECT_EQ(when.tv_nsec, c.expectedNanoseconds);
    }
}
