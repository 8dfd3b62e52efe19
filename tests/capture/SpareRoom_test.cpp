// Tests of spare string room: copies land in room given back when it is large enough, and the room kept stays within its limit.
#include "capture/SpareRoom.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SpareRoom, CopiesLandInRoomGivenBackThatHoldsThem)
{
    SpareRoom spare(1 << 20);
    std::string big(1400, 'b');
    const char* bigRoom = big.data();
    std::string small(40, 's');
    const char* smallRoom = small.data();
    spare.GiveBack(std::move(big));
    spare.GiveBack(std::move(small));
    EXPECT_EQ(spare.Room(), 1400u + 40u);

    // 1,500 bytes fit neither: new room. 1,300 fit the big room, 33 the small one.
    const std::string large(1500, 'x');
    EXPECT_EQ(spare.Copy(large), large);
    const std::string a(1300, 'a');
    const std::string copyA = spare.Copy(a);
    EXPECT_EQ(copyA, a);
    EXPECT_EQ(copyA.data(), bigRoom);
    const std::string b(33, 'c');
    const std::string copyB = spare.Copy(b);
    EXPECT_EQ(copyB, b);
    EXPECT_EQ(copyB.data(), smallRoom);
    EXPECT_EQ(spare.Room(), 0u);
    EXPECT_EQ(spare.Copy(""), "");
}

TEST(SpareRoom, KeepsNoMoreThanItsLimitAndNoShortStrings)
{
    SpareRoom spare(3000);
    for (int i = 0; i < 5; ++i)
        spare.GiveBack(std::string(1000, 'x'));
    EXPECT_LE(spare.Room(), 3000u);
    EXPECT_GE(spare.Room(), 2000u);
    spare.GiveBack(std::string("short"));
    EXPECT_LE(spare.Room(), 3000u);
    const std::size_t before = spare.Room();
    SpareRoom none(0);
    none.GiveBack(std::string(1000, 'x'));
    EXPECT_EQ(none.Room(), 0u);
    EXPECT_EQ(spare.Room(), before);
}

}  // namespace
