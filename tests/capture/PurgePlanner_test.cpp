// Tests of the purge planner: which stored files a purge deletes, from names and sizes alone.
#include "capture/PurgePlanner.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

using Names = std::vector<std::string>;

struct PurgeCase {
    const char* what;
    std::vector<std::pair<std::string, std::uint64_t>> files;  // stored in this order
    std::uint64_t bytes;
    std::string spare;
    Names deleted;
    Names left;
};

Names Left(PurgePlanner& planner, const std::vector<std::pair<std::string, std::uint64_t>>& files)
{
    Names left;
    for (const auto& file : files)
        if (planner.Contains(file.first))
            left.push_back(file.first);
    return left;
}

TEST(PurgePlanner, DeletesOldestFirstUntilEnoughIsFreed)
{
    const std::vector<std::pair<std::string, std::uint64_t>> abc = {{"1_a", 100}, {"2_b", 200}, {"3_c", 300}};
    const PurgeCase cases[] = {
        {"nothing asked", abc, 0, "", {}, {"1_a", "2_b", "3_c"}},
        {"one byte takes the oldest", abc, 1, "", {"1_a"}, {"2_b", "3_c"}},
        {"exactly the oldest", abc, 100, "", {"1_a"}, {"2_b", "3_c"}},
        {"one more byte takes the next", abc, 101, "", {"1_a", "2_b"}, {"3_c"}},
        {"more than there is", abc, 6'000'000, "", {"1_a", "2_b", "3_c"}, {}},
        {"the newest is spared", abc, 6'000'000, "3_c", {"1_a", "2_b"}, {"3_c"}},
        {"a spared file in the middle is passed over", abc, 350, "2_b", {"1_a", "3_c"}, {"2_b"}},
        {"a spare that is not stored", abc, 150, "9_z", {"1_a", "2_b"}, {"3_c"}},
        {"empty files go without freeing", {{"1_a", 0}, {"2_b", 0}, {"3_c", 5}}, 1, "", {"1_a", "2_b", "3_c"}, {}},
        {"nothing stored", {}, 10, "", {}, {}},
    };
    for (const PurgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        PurgePlanner planner;
        std::uint64_t total = 0;
        for (const auto& [name, size] : c.files) {
            planner.Add(name, size);
            total += size;
        }
        EXPECT_EQ(planner.Purge(c.bytes, c.spare), c.deleted);
        EXPECT_EQ(Left(planner, c.files), c.left);
        std::uint64_t left = 0;
        for (const auto& [name, size] : c.files)
            if (planner.Contains(name))
                left += size;
        EXPECT_EQ(planner.Bytes(), left);
        EXPECT_EQ(planner.Files(), c.left.size());
        EXPECT_LE(planner.Bytes(), total);
    }
}

TEST(PurgePlanner, StoringANameAgainMakesItTheNewestWithItsNewSize)
{
    PurgePlanner planner;
    planner.Add("1_a", 100);
    planner.Add("2_b", 100);
    planner.Add("1_a", 10);
    EXPECT_EQ(planner.Files(), 2u);
    EXPECT_EQ(planner.Bytes(), 110u);
    EXPECT_EQ(planner.Purge(1, ""), Names{"2_b"});
    EXPECT_EQ(planner.Purge(10, ""), Names{"1_a"});
}

TEST(PurgePlanner, ForgottenFilesNoLongerCount)
{
    PurgePlanner planner;
    for (const char* name : {"1_a", "2_b", "3_c", "4_d"})
        planner.Add(name, 50);
    EXPECT_TRUE(planner.Remove("2_b"));  // its write failed
    EXPECT_FALSE(planner.Remove("2_b"));
    EXPECT_FALSE(planner.Remove("9_z"));
    // 1_a and 3_c free 100: 2_b is not there to count.
    EXPECT_EQ(planner.Purge(100, "4_d"), (Names{"1_a", "3_c"}));
    EXPECT_EQ(planner.Bytes(), 50u);
    planner.Clear();
    EXPECT_EQ(planner.Files(), 0u);
    EXPECT_EQ(planner.Bytes(), 0u);
    EXPECT_TRUE(planner.Purge(100, "").empty());
}

TEST(PurgePlanner, NamesOutOfNumberOrderOrWithoutANumberAreFoundAsWell)
{
    PurgePlanner planner;
    const Names names = {"10_a", "2_b", "x", "10_c", "010_a", "11_d", "_e", "12"};
    for (std::size_t i = 0; i < names.size(); ++i)
        planner.Add(names[i], 10, {static_cast<std::time_t>(i), 0});
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(planner.Contains(names[i])) << names[i];
        EXPECT_EQ(planner.Time(names[i])->tv_sec, static_cast<std::time_t>(i)) << names[i];
    }
    for (const char* unknown : {"10_b", "2_a", "11_a", "13_a", "y", "1"})
        EXPECT_FALSE(planner.Contains(unknown)) << unknown;
    EXPECT_EQ(planner.Files(), names.size());

    // Stored again: 2_b and 11_d become the newest, each listed once.
    planner.Add("2_b", 5);
    planner.Add("11_d", 5);
    EXPECT_EQ(planner.Files(), names.size());
    EXPECT_EQ(planner.Bytes(), 10 * names.size() - 10);
    EXPECT_TRUE(planner.Remove("10_c"));
    EXPECT_FALSE(planner.Contains("10_c"));
    EXPECT_EQ(planner.Purge(1'000, "11_d"), (Names{"10_a", "x", "010_a", "_e", "12", "2_b"}));
    EXPECT_EQ(planner.Files(), 1u);
    EXPECT_TRUE(planner.Contains("11_d"));
}

TEST(PurgePlanner, ANameStoredAgainAfterTheOldestWentIsStillListedOnce)
{
    // 3_b is out of number order; once 5_a has gone from the front, storing 3_b again replaces it.
    PurgePlanner planner;
    planner.Add("5_a", 10);
    planner.Add("3_b", 20);
    EXPECT_TRUE(planner.Remove("5_a"));
    planner.Add("3_b", 30);
    EXPECT_EQ(planner.Files(), 1u);
    EXPECT_EQ(planner.Bytes(), 30u);
    EXPECT_EQ(planner.Purge(1, ""), Names{"3_b"});
    EXPECT_FALSE(planner.Contains("3_b"));
    EXPECT_EQ(planner.Files(), 0u);
}

TEST(PurgePlanner, PurgesOneAfterAnotherGoOnFromWhereTheLastStopped)
{
    // The store step at a cap of 1,000: every purge asks for the bytes counted since the last.
    PurgePlanner planner;
    Names deleted;
    std::uint64_t counter = 0;
    std::string newest;
    for (int row = 1; row <= 43; ++row) {
        newest = std::to_string(row) + "_t";
        planner.Add(newest, 90);
        counter += 90 + 20;  // 20 bytes of rejected datagrams between stored ones
        if (counter >= 1000) {
            for (std::string& name : planner.Purge(counter, newest))
                deleted.push_back(std::move(name));
            counter = 0;
        }
    }
    // Purges at rows 10, 20, 30 and 40 each ask for more than the folder gained since the last,
    // so each leaves only the newest file.
    EXPECT_EQ(planner.Files(), 4u);  // rows 40 to 43: the newest of the last purge and three since
    EXPECT_EQ(deleted.size(), 39u);
    for (std::size_t i = 0; i < deleted.size(); ++i)
        EXPECT_EQ(deleted[i], std::to_string(i + 1) + "_t");
}

}  // namespace
