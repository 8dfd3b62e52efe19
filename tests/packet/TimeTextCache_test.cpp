// The per-second time text: right across second boundaries, daylight-saving changes and TZ changes.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/support/TempDir.h"
#include "packet/TimeTextCache.h"

namespace {

struct Step {
    const char* tz;  // the TZ value from this step on
    std::time_t seconds;
    const char* text;
};

// POSIX rules need no zone files: central Europe with its daylight-saving dates of 2004.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(TimeTextCache, FollowsSecondsDaylightSavingAndZoneChanges)
{
    const Step steps[] = {
        {"UTC", 1075626303, "09:05:03/01.02.2004"},
        {"UTC", 1075626303, "09:05:03/01.02.2004"},
        {"UTC", 1075626304, "09:05:04/01.02.2004"},
        {"UTC", 1075626303, "09:05:03/01.02.2004"},  // an earlier second again
        {"UTC", 1072828800, "00:00:00/31.12.2003"},
        // The zone changes: the next second is shown in the new one.
        {kCentralEurope, 1075626304, "10:05:04/01.02.2004"},
        {kCentralEurope, 1080435599, "01:59:59/28.03.2004"},  // the last second of winter time
        {kCentralEurope, 1080435600, "03:00:00/28.03.2004"},  // summer time begins
        {kCentralEurope, 1099184399, "02:59:59/31.10.2004"},  // the last second of summer time
        {kCentralEurope, 1099184400, "02:00:00/31.10.2004"},  // the hour comes again
        {"JST-9", 1099184401, "10:00:01/31.10.2004"},
        {"UTC", 1075626303, "09:05:03/01.02.2004"},
    };
    TimeTextCache cache;
    for (const Step& step : steps) {
        ScopedEnv tz("TZ", step.tz);
        EXPECT_EQ(cache.Text(step.seconds), step.text) << step.tz << " at " << step.seconds;
    }
    ::tzset();
}

TEST(TimeTextCache, TwoCachesInDifferentSecondsKeepTheirOwnTexts)
{
    ScopedEnv tz("TZ", "UTC");
    TimeTextCache first;
    TimeTextCache second;
    EXPECT_EQ(first.Text(1075626303), "09:05:03/01.02.2004");
    EXPECT_EQ(second.Text(1075626359), "09:05:59/01.02.2004");
    EXPECT_EQ(first.Text(1075626303), "09:05:03/01.02.2004");
    EXPECT_EQ(second.Text(1075626360), "09:06:00/01.02.2004");
}

}  // namespace
