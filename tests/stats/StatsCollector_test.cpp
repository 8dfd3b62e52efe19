// Tests of the collector over a row store: it counts every stored row once, follows Clear and late names.
#include "stats/StatsCollector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "capture/RowStore.h"

namespace {

// Appends rows to a RowStore and checks what a StatsCollector makes of them. The first test calls
// CatchUp by hand and reads the result from Latest, so each step is predictable; the second lets
// the collector's own thread do the counting between Resume and Pause. The helper fills in a row,
// turning whole seconds into nanoseconds.
RowTexts Row(const char* source, const char* destination, std::uint32_t bytes, std::int64_t second)
{
    RowTexts row{"t", "UDP (17)", source, destination, "", bytes, second * 1'000'000'000};
    return row;
}

TEST(StatsCollector, CountsStoredRowsOnceAndStartsAgainAfterAClear)
{
    RowStore store;
    StatsCollector collector(store);
    // Integer division spreads the rows over seconds 50, 51 and 52, 500 each, which gives the
    // three points expected below.
    for (int i = 0; i < 1500; ++i)
        store.AppendRow(Row("10.0.0.1", "10.0.0.2", 100, 50 + i / 500), false, {});
    collector.CatchUp();
    // A second pass with nothing new must leave the totals as they are.
    collector.CatchUp();
    auto snapshot = collector.Latest();
    EXPECT_EQ(snapshot->total, (Tally{1500, 150000}));
    EXPECT_EQ(collector.Counted(), 1500u);
    EXPECT_EQ(snapshot->rates.Series(1, 52).points.size(), 3u);

    // Cleared and refilled past the old count before the collector looks: only the new rows count.
    store.Clear();
    // 1600 is more than the 1500 already counted, so the store's size alone does not reveal the
    // Clear. Going by size would add just the last 100 rows.
    for (int i = 0; i < 1600; ++i)
        store.AppendRow(Row("10.0.0.3", "10.0.0.1", 10, 60), false, {});
    collector.CatchUp();
    snapshot = collector.Latest();
    EXPECT_EQ(snapshot->total, (Tally{1600, 16000}));
    ASSERT_EQ(snapshot->conversations.size(), 1u);
    EXPECT_EQ(snapshot->conversations[0].a, "10.0.0.1");
    EXPECT_EQ(snapshot->conversations[0].bToA, (Tally{1600, 16000}));

    // No row is added here; the rename alone has to reach tallies that were already counted.
    store.ReplaceAddress("10.0.0.3", "c.example");
    collector.CatchUp();
    const auto renamed = collector.Latest();
    ASSERT_EQ(renamed->hosts.size(), 2u);
    EXPECT_EQ(renamed->hosts[1].host, "c.example");
    EXPECT_EQ(renamed->hosts[1].sent, (Tally{1600, 16000}));
    EXPECT_EQ(renamed->conversations[0].b, "c.example");
}

TEST(StatsCollector, ItsThreadCountsWhileRowsAreAppended)
{
    RowStore store;
    StatsCollector collector(store);
    collector.Resume();
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i)
            store.AppendRow(Row("10.0.0.1", "10.0.0.2", 1, 1), false, {});
    });
    writer.join();
    // The deadline turns a stalled collector into a failed check instead of an endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (collector.Latest()->total.datagrams < 20000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(collector.Latest()->total, (Tally{20000, 20000}));
    collector.Pause();
    EXPECT_FALSE(collector.Running());
}

}  // namespace
