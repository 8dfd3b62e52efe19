// Tests of find in the list: matching a row's texts, next/previous with wrapping, stepwise counting.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ui/main/FindTexts.h"
#include "ui/main/MatchCounter.h"
#include "ui/main/RowMatcher.h"
#include "ui/main/RowSearch.h"

namespace {

using Row = std::array<std::string, 6>;

// Rows 0..5 of a small list; reads count how often a text was asked for.
struct Table {
    // The tests refer to rows by index, which is one less than the number in the first column: row
    // 5 is packet "6". Row 5 holds "tcp" in two columns, yet must count as one match.
    std::vector<Row> rows = {
        {"1", "10:00:00/01.01.2026", "TCP/6", "10.0.0.1", "10.0.0.2", "80 -> 5000 [SYN]"},
        {"2", "10:00:01/01.01.2026", "UDP/17", "10.0.0.2", "dns.example", "53 -> 4000"},
        {"3", "10:00:02/01.01.2026", "ICMP/1", "10.0.0.3", "10.0.0.1", "Echo request"},
        {"4", "10:00:03/01.01.2026", "TCP/6", "Müller.example", "10.0.0.4", "443 -> 6000 [ACK]"},
        {"5", "10:00:04/01.01.2026", "UDP/17", "10.0.0.5", "DNS.Example", "53 -> 4001"},
        {"6", "10:00:05/01.01.2026", "TCP/6", "10.0.0.6", "10.0.0.1", "tcp in the text"},
    };
    // Mutable so that a const table can still count its reads; tests reset it to measure a single
    // step.
    mutable std::size_t reads = 0;
    RowTextReader Reader() const
    {
        // The reader refers to this table and looks up the live rows, so rows added later are
        // visible to it. The table must outlive the reader, and neither row nor column is
        // range-checked.
        return [this](std::size_t row, int column) {
            ++reads;
            return rows[row][static_cast<std::size_t>(column)];
        };
    }
};

std::vector<std::size_t> MatchingRows(const Table& table, const RowMatcher& matcher)
{
    // Collected in ascending order, so the expected lists must be ascending too.
    std::vector<std::size_t> found;
    for (std::size_t row = 0; row < table.rows.size(); ++row)
        if (matcher.MatchesRow(table.Reader(), row))
            found.push_back(row);
    return found;
}

TEST(RowMatcherTest, CaseInsensitiveInAnyColumnOrInOneColumn)
{
    const Table table;
    struct Case {
        const char* needle;
        int column;
        std::vector<std::size_t> rows;
    };
    const Case cases[] = {
        {"tcp", RowMatcher::kAllColumns, {0, 3, 5}},  // protocol column, and "tcp" in row 5's other text
        {"TCP", 2, {0, 3, 5}},
        {"tcp", 5, {5}},
        {"dns.EXAMPLE", RowMatcher::kAllColumns, {1, 4}},
        {"dns", 3, {}},                               // only in the destination column
        {"10.0.0.1", 4, {2, 5}},
        {"10.0.0.1", RowMatcher::kAllColumns, {0, 2, 5}},
        {"6", 0, {5}},                                // the number column
        {"müller", RowMatcher::kAllColumns, {3}},     // non-ASCII text folds too
        {"MÜLLER", 3, {3}},
        {"[syn]", RowMatcher::kAllColumns, {0}},
        {"", RowMatcher::kAllColumns, {}},            // an empty text matches nothing
        {"absent", RowMatcher::kAllColumns, {}},
        {"tcp", 42, {0, 3, 5}},                       // a column out of range means all columns
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchingRows(table, RowMatcher(c.needle, c.column)), c.rows) << c.needle << " in " << c.column;
}

TEST(RowMatcherTest, AsciiNeedleNeverMatchesInsideMultiByteText)
{
    const RowMatcher matcher("a", RowMatcher::kAllColumns);
    // Accents are not stripped either: folding case must leave á distinct from a.
    EXPECT_FALSE(matcher.MatchesText("\xc3\xa1"));  // á: no ASCII 'a' in its bytes
    EXPECT_TRUE(RowMatcher("ß", 0).MatchesText("Straße"));
    // Folding replaces letters one for one, so ß is not expanded to "ss".
    EXPECT_FALSE(RowMatcher("ss", 0).MatchesText("Straße"));
}

// One search from a given start to its answer. The found row is compared only when the state is
// Found, so the 0 in a NotFound case carries no meaning.
struct SearchCase {
    const char* name;
    const char* needle;
    std::optional<std::size_t> current;
    RowSearch::Direction direction;
    RowSearch::State state;
    std::size_t found;
    bool wrapped;
    const char* note;
};

TEST(RowSearchTest, NextAndPreviousWrapAroundWithANote)
{
    using D = RowSearch::Direction;
    using S = RowSearch::State;
    const Table table;  // "tcp" is in rows 0, 3 and 5; "echo" only in row 2
    const char* end = "Passed the end, continued from the top";
    const char* top = "Passed the top, continued from the end";
    // A search begins beside the current row and visits that row last. With "echo" at row 2 going
    // forward, the order is 3, 4, 5, 0, 1, 2, so the lone match is found again after wrapping.
    // Without a current row the search starts at an end of the list, and nothing counts as
    // wrapped. A failed search is not reported as wrapped either, although it went round.
    const SearchCase cases[] = {
        {"next from none starts at the first row", "tcp", std::nullopt, D::Next, S::Found, 0, false, ""},
        {"previous from none starts at the last row", "tcp", std::nullopt, D::Previous, S::Found, 5, false, ""},
        {"next skips the current row", "tcp", 0, D::Next, S::Found, 3, false, ""},
        {"next from a non-matching row", "tcp", 1, D::Next, S::Found, 3, false, ""},
        {"next past the last match wraps", "tcp", 5, D::Next, S::Found, 0, true, end},
        {"previous before the first match wraps", "tcp", 0, D::Previous, S::Found, 5, true, top},
        {"previous from the middle", "tcp", 3, D::Previous, S::Found, 0, false, ""},
        {"a lone match is found again, wrapped", "echo", 2, D::Next, S::Found, 2, true, end},
        {"a lone match backwards too", "echo", 2, D::Previous, S::Found, 2, true, top},
        {"next from the last row to the first", "10:00:00", 5, D::Next, S::Found, 0, true, end},
        {"no match", "absent", 2, D::Next, S::NotFound, 0, false, "Not found"},
        {"a current row past the end counts as none", "tcp", 99, D::Previous, S::Found, 5, false, ""},
    };
    for (const SearchCase& c : cases) {
        RowSearch search(RowMatcher(c.needle, RowMatcher::kAllColumns), table.rows.size(), c.current, c.direction);
        // One row per step: the state is Searching until the answer, never longer than the list.
        std::size_t steps = 0;
        // With six rows, Searching may come back at most five times; the sixth step must bring the
        // answer. The limit also keeps a search that never ends from hanging the test.
        while (search.Step(table.Reader(), 1) == S::Searching)
            ASSERT_LT(++steps, table.rows.size()) << c.name;
        EXPECT_EQ(search.Current(), c.state) << c.name;
        if (c.state == S::Found) {
            EXPECT_EQ(search.FoundRow(), c.found) << c.name;
        }
        EXPECT_EQ(search.Wrapped(), c.wrapped) << c.name;
        EXPECT_EQ(SearchNoteText(search).toStdString(), c.note) << c.name;
        EXPECT_LE(search.Examined(), table.rows.size()) << c.name;
    }
}

TEST(RowSearchTest, StepsExamineAtMostTheirShareAndAnEmptyListOrTextFindsNothing)
{
    Table table;
    // Together with the six initial rows and the needle row below, the table has 1007 rows, with
    // the needle at index 1006.
    for (int i = 0; i < 1000; ++i)
        table.rows.push_back({std::to_string(7 + i), "t", "UDP/17", "a", "b", "x"});
    table.rows.push_back({"last", "t", "UDP/17", "a", "b", "needle"});
    // Starting after row 5, the search has 1001 rows to examine up to the needle, which takes
    // eleven steps of 100.
    RowSearch search(RowMatcher("needle", 5), table.rows.size(), 5, RowSearch::Direction::Next);
    EXPECT_EQ(search.Step(table.Reader(), 100), RowSearch::State::Searching);
    EXPECT_EQ(search.Examined(), 100u);
    EXPECT_EQ(table.reads, 100u) << "one column read per row when a column is chosen";
    // 100 of 1007 rows is 9.93 percent, and the text rounds down.
    EXPECT_EQ(SearchNoteText(search).toStdString(), "Searching (9 %)");
    while (search.Step(table.Reader(), 100) == RowSearch::State::Searching) {
    }
    EXPECT_EQ(search.FoundRow(), table.rows.size() - 1);

    RowSearch empty(RowMatcher("x", 5), 0, std::nullopt, RowSearch::Direction::Next);
    // An empty list is answered by the first step, without reading a row.
    EXPECT_EQ(empty.Step(table.Reader(), 10), RowSearch::State::NotFound);
    RowSearch noText(RowMatcher("", 5), table.rows.size(), std::nullopt, RowSearch::Direction::Previous);
    // An empty needle is settled on construction, before any step.
    EXPECT_EQ(noText.Current(), RowSearch::State::NotFound);
}

TEST(MatchCounterTest, CountsInStepsFollowsNewRowsAndRestartsAfterAClear)
{
    Table table;
    MatchCounter counter(RowMatcher("tcp", RowMatcher::kAllColumns));
    // The arguments are the current row count and the most rows to count in this step. Rows 0 to 3
    // are counted, of which 0 and 3 match; false means that rows remain.
    EXPECT_FALSE(counter.Step(table.Reader(), 6, 4));
    EXPECT_EQ(counter.Counted(), 4u);
    EXPECT_EQ(counter.Matches(), 2u);
    // 4 of 6 rows is 66.6 percent, rounded down to 66.
    EXPECT_EQ(MatchCountText(false, counter.Matches(), counter.Counted(), 6).toStdString(),
              "Counting (66 %): 2 so far");
    EXPECT_TRUE(counter.Step(table.Reader(), 6, 4));
    EXPECT_EQ(counter.Matches(), 3u);
    EXPECT_EQ(MatchCountText(false, 3, 6, 6).toStdString(), "3 matching rows");

    // New rows: only they are read.
    table.rows.push_back({"7", "t", "TCP/6", "a", "b", "x"});
    table.reads = 0;
    // Done depends on the row count passed in, so a finished counter becomes unfinished once the
    // list has grown.
    EXPECT_FALSE(counter.Done(7));
    EXPECT_TRUE(counter.Step(table.Reader(), 7, 100));
    EXPECT_EQ(counter.Matches(), 4u);
    // One new row has six columns, so more than six reads would mean that old rows were read
    // again.
    EXPECT_LE(table.reads, 6u);

    // Fewer rows than counted: the list was cleared, the count starts again.
    table.rows.resize(2);
    // Seven rows were counted and only two exist now. Both are counted afresh, and just row 0
    // contains "tcp".
    EXPECT_TRUE(counter.Step(table.Reader(), 2, 100));
    EXPECT_EQ(counter.Matches(), 1u);
    EXPECT_EQ(counter.Counted(), 2u);

    // A counter without a matcher has nothing to count and is done for any number of rows.
    MatchCounter none;
    EXPECT_TRUE(none.Step(table.Reader(), 2, 1));
    EXPECT_TRUE(none.Done(1000));
}

TEST(FindTextsTest, CountTexts)
{
    // A true first argument leaves the text empty, whatever the counts are.
    EXPECT_EQ(MatchCountText(true, 0, 0, 10).toStdString(), "");
    EXPECT_EQ(MatchCountText(false, 0, 10, 10).toStdString(), "No matching rows");
    EXPECT_EQ(MatchCountText(false, 1, 10, 10).toStdString(), "1 matching row");
    EXPECT_EQ(MatchCountText(false, 1, 0, 10).toStdString(), "Counting (0 %): 1 so far");
    // Zero of zero rows counts as finished, so no percentage is computed from an empty list.
    EXPECT_EQ(MatchCountText(false, 0, 0, 0).toStdString(), "No matching rows");
}

}  // namespace
