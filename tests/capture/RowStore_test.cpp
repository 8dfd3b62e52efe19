// Tests of the row store: numbering, texts, address rewrites, polling, memory use and clearing while appending.
#include "capture/RowStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The protocol comes last here so that it can have a default, while RowTexts takes it second; the
// initialiser puts it back in place.
RowTexts Row(const std::string& time, const std::string& source, const std::string& destination,
             const std::string& other, const std::string& protocol = "TCP (6)")
{
    return RowTexts{time, protocol, source, destination, other};
}

std::vector<std::string> Texts(const RowStore& store, std::size_t row)
{
    std::vector<std::string> texts;
    // Columns run from 0 to 5: number, time, protocol, source, destination, other. The expected
    // lists below follow this order.
    for (int column = 0; column < 6; ++column)
        texts.push_back(store.Text(row, column));
    return texts;
}

using Strings = std::vector<std::string>;

TEST(RowStore, NumbersRowsByPositionAndKeepsTheirTexts)
{
    RowStore store;
    std::vector<std::uint64_t> seen;
    auto record = [&](std::uint64_t number) { seen.push_back(number); };
    EXPECT_EQ(store.AppendRow(Row("14:05:09/21.12.2003", "10.0.0.1", "10.0.0.2", "80 -> 1025"), false, record), 1u);
    EXPECT_EQ(store.AppendRow(Row("14:05:09/21.12.2003", "10.0.0.2", "10.0.0.1", ""), false, record), 2u);
    EXPECT_EQ(store.AppendRow(Row("14:05:10/21.12.2003", "10.0.0.3", "10.0.0.1", "x", "ICMP (1)"), false, {}), 3u);
    // Only two numbers, because the third append passed an empty function, which the store must
    // accept without calling it.
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 2}));

    ASSERT_EQ(store.Size(), 3u);
    EXPECT_EQ(Texts(store, 0), (Strings{"1", "14:05:09/21.12.2003", "TCP (6)", "10.0.0.1", "10.0.0.2", "80 -> 1025"}));
    EXPECT_EQ(Texts(store, 1), (Strings{"2", "14:05:09/21.12.2003", "TCP (6)", "10.0.0.2", "10.0.0.1", ""}));
    EXPECT_EQ(Texts(store, 2), (Strings{"3", "14:05:10/21.12.2003", "ICMP (1)", "10.0.0.3", "10.0.0.1", "x"}));
    // A row or column out of range, on either side, reads as an empty text instead of failing.
    EXPECT_EQ(store.Text(3, 0), "");
    EXPECT_EQ(store.Text(0, 6), "");
    EXPECT_EQ(store.Text(0, -1), "");
}

TEST(RowStore, KeepsTextsAcrossBlocksAndStaysCompact)
{
    RowStore store;
    // In blocks of 4096 rows this makes 48 full blocks and 3392 rows in the one still open.
    constexpr std::size_t kRows = 200'000;
    std::size_t otherBytes = 0;
    auto other = [](std::size_t i) { return "seq=" + std::to_string(i * 7919) + " ack=" + std::to_string(i); };
    for (std::size_t i = 0; i < kRows; ++i) {
        const std::string text = other(i);
        otherBytes += text.size();
        store.AppendRow(Row("12:00:" + std::to_string(i / 1000) + "/01.01.2004", "10.0.1." + std::to_string(i % 300),
                            "10.0.2." + std::to_string(i % 7), text, i % 2 ? "TCP (6)" : "UDP (17)"),
                        false, {});
    }
    ASSERT_EQ(store.Size(), kRows);
    auto expected = [&](std::size_t i) {
        return Strings{std::to_string(i + 1), "12:00:" + std::to_string(i / 1000) + "/01.01.2004",
                       i % 2 ? "TCP (6)" : "UDP (17)", "10.0.1." + std::to_string(i % 300),
                       "10.0.2." + std::to_string(i % 7), other(i)};
    };
    // Rows 4095 and 4096 lie on either side of the first block boundary, and the last row lies in
    // the open block.
    for (std::size_t i : {std::size_t{0}, std::size_t{4095}, std::size_t{4096}, std::size_t{123'457}, kRows - 1})
        EXPECT_EQ(Texts(store, i), expected(i)) << i;

    // Once the full blocks are packed, every row still reads exactly what it was given, in
    // whatever order the rows are read (more blocks than are kept unpacked at once).
    store.WaitUntilPacked();
    // The step grows with i % 97, giving 0, 1, 3, 7, 15 and so on, so the rows read fall at
    // changing positions within the blocks.
    for (std::size_t i = 0; i < kRows; i += 1 + i % 97)
        ASSERT_EQ(Texts(store, i), expected(i)) << i;
    // Jumps back and forth between distant blocks, so a block read earlier may have to be unpacked
    // again.
    for (std::size_t i : {kRows - 1, std::size_t{0}, std::size_t{150'000}, std::size_t{8191}, std::size_t{8192},
                          std::size_t{40'000}, std::size_t{4095}, kRows - 4097})
        EXPECT_EQ(Texts(store, i), expected(i)) << i;
    // The packed rows take less than their "Other" texts alone.
    EXPECT_LT(store.MemoryBytes(), otherBytes / 2);
}

TEST(RowStore, RewritesRowsOfPackedBlocksInPlace)
{
    RowStore store;
    // Three full blocks and ten rows more, so the rewrites below meet both packed blocks and the
    // open one.
    constexpr std::size_t kRows = 3 * 4096 + 10;
    auto source = [](std::size_t i) { return "10.0.0." + std::to_string(i % 5); };
    for (std::size_t i = 0; i < kRows; ++i)
        store.AppendRow(Row("t" + std::to_string(i / 500), source(i), "10.0.9.9", "seq " + std::to_string(i * 31)),
                        false, {});
    store.WaitUntilPacked();
    // A row of a packed block read first (so it is kept unpacked), then rewritten.
    EXPECT_EQ(store.Text(5000, 3), source(5000));
    store.SetAddressText(5000, 3, "host.example");
    // Unlike row 5000, this row lies in a block that was not read beforehand.
    store.SetAddressText(1, 4, "far.example");
    store.SetAddressText(kRows - 1, 4, "open.example");  // the open block
    store.ReplaceAddress("10.0.0.3", "three.example");
    for (std::size_t i = 0; i < kRows; ++i) {
        const std::string shown = i == 5000 ? "host.example" : i % 5 == 3 ? "three.example" : source(i);
        ASSERT_EQ(store.Text(i, 3), shown) << i;
        ASSERT_EQ(store.Text(i, 4), i == 1 ? "far.example" : i == kRows - 1 ? "open.example" : "10.0.9.9") << i;
        ASSERT_EQ(store.Text(i, 5), "seq " + std::to_string(i * 31)) << i;
        ASSERT_EQ(store.Text(i, 1), "t" + std::to_string(i / 500)) << i;
    }
}

TEST(RowStore, RewritesRowsOfBlocksJustFilled)
{
    // Each block is rewritten right after it fills, while the packer may be packing it, and read
    // back from another thread as the rows come.
    RowStore store;
    constexpr std::size_t kBlocks = 12;
    // The one row beyond the twelve blocks has index 49152, which triggers the rewrite in the last
    // full block.
    constexpr std::size_t kRows = kBlocks * 4096 + 1;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            const std::size_t size = store.Size();
            // Nothing clears the store in this test, so a row below the size just read stays
            // there. Column 5 is never rewritten, so its text is known at any moment.
            if (size > 0 && store.Text(size / 2, 5) != "o" + std::to_string(size / 2))
                ADD_FAILURE() << "row " << size / 2;
        }
    });
    for (std::size_t i = 0; i < kRows; ++i) {
        store.AppendRow(Row("t", "10.0.0.1", "10.0.0.2", "o" + std::to_string(i)), false, {});
        // Row i is the first of a new block, so row i - 7 belongs to the block just filled: at i =
        // 4096 it is row 4089.
        if (i % 4096 == 0 && i > 0)
            store.SetAddressText(i - 7, 3, "host" + std::to_string(i - 7));
    }
    // Must come before the join, since the reader loops until it sees the flag.
    done = true;
    reader.join();
    store.WaitUntilPacked();
    for (std::size_t i = 0; i < kRows; ++i) {
        // Turns the rule of the append loop round: row 4089 was rewritten because 4089 + 7 = 4096.
        // The bound leaves out rows whose trigger row was never appended.
        ASSERT_EQ(store.Text(i, 3), (i + 7) % 4096 == 0 && i + 7 < kRows ? "host" + std::to_string(i) : "10.0.0.1") << i;
        ASSERT_EQ(store.Text(i, 5), "o" + std::to_string(i)) << i;
    }
}

TEST(RowStore, SetAddressTextRewritesOneCellOnly)
{
    RowStore store;
    for (int i = 0; i < 3; ++i)
        store.AppendRow(Row("t", "10.0.0.1", "10.0.0.1", "o"), false, {});
    // All six address cells hold the same text, so this shows that the change applies to one cell
    // and not to the text they have in common.
    store.SetAddressText(1, 3, "host.example");
    store.SetAddressText(2, 4, "other.example");
    // A column that holds no address and a row that does not exist are both ignored without an
    // error.
    store.SetAddressText(0, 1, "not an address column");
    store.SetAddressText(9, 3, "no such row");

    EXPECT_EQ(Texts(store, 0), (Strings{"1", "t", "TCP (6)", "10.0.0.1", "10.0.0.1", "o"}));
    EXPECT_EQ(Texts(store, 1), (Strings{"2", "t", "TCP (6)", "host.example", "10.0.0.1", "o"}));
    EXPECT_EQ(Texts(store, 2), (Strings{"3", "t", "TCP (6)", "10.0.0.1", "other.example", "o"}));
    EXPECT_EQ(store.Size(), 3u);
}

TEST(RowStore, ReplaceAddressRewritesEveryRowThatReadsTheAddress)
{
    RowStore store;
    // The address also stands in the "Other" column, where ReplaceAddress must leave it as it is.
    store.AppendRow(Row("t", "10.0.0.1", "10.0.0.2", "10.0.0.1"), false, {});
    store.AppendRow(Row("t", "10.0.0.3", "10.0.0.1", "o"), false, {});
    store.AppendRow(Row("t", "10.0.0.1", "10.0.0.1", "o"), false, {});
    // This cell no longer reads the address when the replacement comes, so it keeps its own name.
    store.SetAddressText(2, 4, "kept.example");
    store.SetAddressText(1, 3, "10.0.0.1");  // reads the address now, so it follows too

    store.ReplaceAddress("10.0.0.1", "one.example");
    EXPECT_EQ(Texts(store, 0), (Strings{"1", "t", "TCP (6)", "one.example", "10.0.0.2", "10.0.0.1"}));
    EXPECT_EQ(Texts(store, 1), (Strings{"2", "t", "TCP (6)", "one.example", "one.example", "o"}));
    EXPECT_EQ(Texts(store, 2), (Strings{"3", "t", "TCP (6)", "one.example", "kept.example", "o"}));

    // A row whose texts were taken before the answer came shows the name too; a later rewrite of
    // the name follows everywhere.
    store.AppendRow(Row("t", "10.0.0.1", "one.example", "o"), false, {});
    EXPECT_EQ(store.Text(3, 3), "one.example");
    // Repeating a replacement must do no harm; the next line then renames the name itself, in
    // cells that came to it by replacement as well as in the one appended with it.
    store.ReplaceAddress("10.0.0.1", "one.example");
    store.ReplaceAddress("one.example", "renamed.example");
    for (std::size_t row : {0u, 1u, 2u, 3u})
        EXPECT_EQ(store.Text(row, 3), "renamed.example") << row;
    EXPECT_EQ(store.Text(3, 4), "renamed.example");
    EXPECT_EQ(store.Text(2, 4), "kept.example");
    store.AppendRow(Row("t", "10.0.0.1", "10.0.0.7", "o"), false, {});
    EXPECT_EQ(store.Text(4, 3), "renamed.example");
    EXPECT_EQ(store.Text(4, 4), "10.0.0.7");

    store.ReplaceAddress("192.0.2.9", "absent.example");
    // Replacing an address with itself must leave the text readable and must not lead it round in
    // a circle.
    store.ReplaceAddress("10.0.0.2", "10.0.0.2");
    EXPECT_EQ(store.Text(0, 4), "10.0.0.2");
}

TEST(RowStore, PollReportsWhatChangedSinceTheLastPoll)
{
    RowStore store;
    RowStore::Changes changes = store.Poll();
    EXPECT_EQ(changes.clears, 0u);
    EXPECT_EQ(changes.size, 0u);
    EXPECT_FALSE(changes.scrollRequested);
    EXPECT_FALSE(changes.ended);

    store.AppendRow(Row("t", "a", "b", "o"), false, {});
    changes = store.Poll();
    EXPECT_EQ(changes.size, 1u);
    EXPECT_FALSE(changes.scrollRequested);

    // The request to scroll comes from the first of these two rows and must last until the poll,
    // although the second row does not ask for it.
    store.AppendRow(Row("t", "a", "b", "o"), true, {});
    store.AppendRow(Row("t", "a", "b", "o"), false, {});
    store.CaptureEnded(CaptureEnd{true, "truncated capture file"});
    changes = store.Poll();
    EXPECT_EQ(changes.size, 3u);
    EXPECT_TRUE(changes.scrollRequested);
    EXPECT_TRUE(changes.ended);
    EXPECT_TRUE(changes.end.failed);
    EXPECT_EQ(changes.end.message, "truncated capture file");

    store.Clear();
    store.Clear();
    changes = store.Poll();
    // Both clears are counted, so a poller learns that rows went away even when several clears
    // fall between two polls.
    EXPECT_EQ(changes.clears, 2u);
    EXPECT_EQ(changes.size, 0u);
    EXPECT_FALSE(changes.scrollRequested);
    EXPECT_FALSE(changes.ended);
}

TEST(RowStore, ClearEmptiesAndNumberingStartsAgain)
{
    RowStore store;
    store.AppendRow(Row("t", "10.0.0.1", "b", "o"), false, {});
    store.AppendRow(Row("t", "a", "b", "o"), false, {});
    // Without this flag the test would pass even if Clear never called the function.
    bool ran = false;
    store.Clear([&] {
        ran = true;
        // Calls back into the store while Clear holds its guard, so reading from that same thread
        // must not deadlock.
        EXPECT_EQ(store.Size(), 2u);  // the rows are still readable while the guard is held
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(store.Size(), 0u);
    EXPECT_EQ(store.Text(0, 0), "");
    std::uint64_t announced = 0;
    // Uses an address the store knew before the clear, to show that it still reads correctly in a
    // fresh row numbered 1.
    EXPECT_EQ(store.AppendRow(Row("t2", "10.0.0.1", "b", "new"), false, [&](std::uint64_t n) { announced = n; }), 1u);
    EXPECT_EQ(announced, 1u);
    EXPECT_EQ(Texts(store, 0), (Strings{"1", "t2", "TCP (6)", "10.0.0.1", "b", "new"}));
}

// Checks rows [0, size): number text is position + 1, the number announced to beforeAppend was the
// same, and the sequence numbers carried in "Other" count up by one (receive order, no gap).
std::size_t CheckGeneration(const RowStore& store, const std::vector<std::uint64_t>& announced)
{
    // The size holds for the whole loop only if no clear can intervene, so this runs inside
    // Clear's function or after the threads have ended.
    const std::size_t size = store.Size();
    std::size_t previous = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t seq = std::stoul(store.Text(i, 5));
        EXPECT_EQ(store.Text(i, 0), std::to_string(i + 1));
        EXPECT_EQ(announced[seq], i + 1) << "row " << i;
        if (i > 0) {
            // Compares neighbours within one generation only; a gap between generations shows up
            // in the sum of the returned sizes.
            EXPECT_EQ(seq, previous + 1) << "row " << i;
        }
        previous = seq;
    }
    return size;
}

TEST(RowStore, ClearWhileAppendingKeepsNumbersAndOrder)
{
    constexpr std::size_t kRows = 60'000;
    RowStore store;
    std::vector<std::uint64_t> announced(kRows, 0);  // written in beforeAppend, read under the same guard
    std::atomic<bool> done{false};

    std::thread appender([&] {
        for (std::size_t seq = 0; seq < kRows; ++seq) {
            const std::uint64_t number = store.AppendRow(
                Row("t", "10.0.0." + std::to_string(seq % 5), "b", std::to_string(seq)), seq % 3 == 0,
                [&](std::uint64_t n) { announced[seq] = n; });
            // This thread wrote the element itself during the call, so it can read it here without
            // the guard.
            if (number != announced[seq])
                ADD_FAILURE() << "AppendRow returned " << number << " but announced " << announced[seq];
        }
        done = true;
    });
    std::thread reader([&] {
        while (!done) {
            const std::size_t size = store.Size();
            if (size == 0)
                continue;
            const std::string text = store.Text(size - 1, 0);
            // A clear may fall between Size and Text. The row is then gone and reads empty, or has
            // been filled again, and the number is still its position plus one.
            if (!text.empty() && text != std::to_string(size))
                ADD_FAILURE() << "row " << size - 1 << " reads " << text;
            store.Poll();
            store.ReplaceAddress("10.0.0.1", "one.example");
        }
    });

    std::size_t rowsSeen = 0;
    int clears = 0;
    // The second condition makes sure of at least one clear, even if the appender finishes before
    // this loop starts.
    while (!done || clears == 0) {
        // The rows are counted in the function because they are gone once Clear returns.
        // Generations of 20,000, 25,000 and 15,000 rows would add up to kRows.
        store.Clear([&] { rowsSeen += CheckGeneration(store, announced); });
        ++clears;
        std::this_thread::yield();
    }
    appender.join();
    reader.join();
    // Adds the rows appended after the last clear, which no callback has counted.
    rowsSeen += CheckGeneration(store, announced);
    EXPECT_EQ(rowsSeen, kRows);  // no row lost or doubled by a clear
    // The count is a running total: the reader has been polling all along and has not used it up.
    EXPECT_EQ(store.Poll().clears, static_cast<std::uint64_t>(clears));
}

}  // namespace
