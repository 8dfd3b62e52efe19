// Tests of the address -> shown text memo: stamps, time limits and shared slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "packet/NameMemo.h"

namespace {

using TimePoint = NameMemo::TimePoint;
// A fixed time, so the test does not depend on the real clock.
const TimePoint kAt = TimePoint(std::chrono::seconds(1000));

constexpr std::uint32_t Address(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return a << 24 | b << 16 | c << 8 | d;
}

TEST(NameMemo, AnEntryHoldsOnlyUnderItsStampAndBeforeItsTimeLimit)
{
    NameMemo memo;
    int clockReads = 0;
    TimePoint now = kAt;
    // Counts its calls, to show when the memo needs the time at all.
    auto clock = [&] {
        ++clockReads;
        return now;
    };
    memo.Renew({1, 2, 3});
    // The largest time point stands for no limit.
    memo.Store(Address(10, 0, 0, 1), "one", TimePoint::max());
    // An empty text is a valid entry and must be told apart from no entry, which gives null.
    memo.Store(Address(10, 0, 0, 2), "", kAt + std::chrono::milliseconds(20));
    ASSERT_NE(memo.Find(Address(10, 0, 0, 1), clock), nullptr);
    EXPECT_EQ(*memo.Find(Address(10, 0, 0, 1), clock), "one");
    EXPECT_EQ(clockReads, 0) << "no time limit, no clock";
    ASSERT_NE(memo.Find(Address(10, 0, 0, 2), clock), nullptr);
    EXPECT_EQ(*memo.Find(Address(10, 0, 0, 2), clock), "");
    EXPECT_EQ(memo.Find(Address(10, 0, 0, 3), clock), nullptr);
    // Now equals the limit, so an entry holds only while the time is strictly before it.
    now = kAt + std::chrono::milliseconds(20);
    EXPECT_EQ(memo.Find(Address(10, 0, 0, 2), clock), nullptr) << "the limit itself is past";

    memo.Renew({1, 2, 3});
    EXPECT_NE(memo.Find(Address(10, 0, 0, 1), clock), nullptr) << "the same stamp keeps entries";
    // Each stamp differs from the one before in a single member: 1 to 9, then 2 to 8, then 3 to 7.
    // So each member is shown to drop the entries by itself.
    const NameMemo::Stamp changed[] = {{9, 2, 3}, {9, 8, 3}, {9, 8, 7}};
    for (const NameMemo::Stamp& stamp : changed) {
        // Stored again under the current stamp, because the Renew of the round before dropped it.
        memo.Store(Address(10, 0, 0, 1), "one", TimePoint::max());
        memo.Renew(stamp);
        EXPECT_EQ(memo.Find(Address(10, 0, 0, 1), clock), nullptr)
            << stamp.settings << " " << stamp.dnsFile << " " << stamp.answers;
    }
}

TEST(NameMemo, AddressesSharingASlotNeverTakeEachOthersText)
{
    NameMemo memo;
    auto clock = [] { return kAt; };
    // More addresses than slots (1024): some share, and each must find its own text or nothing.
    for (int i = 0; i < 3000; ++i)
        memo.Store(Address(10, 0, static_cast<unsigned>(i / 256), static_cast<unsigned>(i % 256)),
                   "host" + std::to_string(i), TimePoint::max());
    int found = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::uint32_t address = Address(10, 0, static_cast<unsigned>(i / 256), static_cast<unsigned>(i % 256));
        // Null is allowed here, since a later address may have taken the slot; another address's
        // text is not.
        if (const std::string* shown = memo.Find(address, clock)) {
            EXPECT_EQ(*shown, "host" + std::to_string(i)) << i;
            ++found;
        }
    }
    // At most 1024 can remain. The low bound guards against a memo that passes the loop by finding
    // nothing.
    EXPECT_GT(found, 300) << "the last addresses stored are mostly still there";
}

}  // namespace
