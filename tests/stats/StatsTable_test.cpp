// Tests of the table forms: aligned text, CSV quoting, TAB-separated copy and the tables made from counts.
#include "stats/StatsTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Checks the text forms of a statistics table and the tables built from real counts. The sample
// has cells that are awkward for one format or another: a comma with quotes, and a tab. The second
// test feeds two datagrams through a TrafficCounter and compares whole tables, so a change in
// headings, number format or row order shows up at once.
StatsTable Sample()
{
    StatsTable table;
    table.title = "Hosts";
    table.headers = {"Host", "Bytes"};
    table.rows = {{{"a.example", 0, false}, {"5", 5, true}},
                  {{"b, \"the\" host", 0, false}, {"12345", 12345, true}},
                  {{"tab\there", 0, false}, {"7", 7, true}}};
    table.notes = {"3 hosts"};
    return table;
}

TEST(StatsTable, WritesAlignedTextCsvAndTabLines)
{
    // The first column is 13 wide, the length of the cell with the quotes, followed by two blanks
    // and a right-aligned number column of 5. The tab counts as one character.
    EXPECT_EQ(AlignedText(Sample()), "Hosts\n"
                                     "Host           Bytes\n"
                                     "a.example          5\n"
                                     "b, \"the\" host  12345\n"
                                     "tab\there           7\n"
                                     "3 hosts\n");
    // Only the cell with a comma and quotes is quoted, with its inner quotes doubled. Title and
    // notes are left out.
    EXPECT_EQ(CsvText(Sample()), "Host,Bytes\r\na.example,5\r\n\"b, \"\"the\"\" host\",12345\r\ntab\there,7\r\n");
    // Rows come in the order asked for, and index 9, past the end, is skipped. The tab inside a
    // cell becomes a blank, since it would otherwise split the cell.
    EXPECT_EQ(TabText(Sample(), {2, 0, 9}), "tab here\t7\na.example\t5\n");
}

TEST(StatsTables, MakesTheFourTablesFromACount)
{
    // The expected times are UTC, so the zone is fixed before any time is formatted.
    setenv("TZ", "UTC", 1);
    tzset();
    TrafficCounter counter;
    counter.Add("TCP (6)", "10.0.0.1", "10.0.0.2", 300, 1'072'015'509'123'000'000);
    counter.Add("UDP (17)", "10.0.0.2", "10.0.0.1", 100, 1'072'015'510'000'000'000);
    const std::vector<StatsTable> tables = StatsTables(counter.Snapshot(), 1);
    ASSERT_EQ(tables.size(), 4u);
    EXPECT_EQ(tables[0].name, "rates");
    EXPECT_EQ(CsvText(tables[0]), "Time,Datagrams/s,Bytes/s\r\n2003-12-21 14:05:09,1.0,300.0\r\n"
                                  "2003-12-21 14:05:10,1.0,100.0\r\n");
    EXPECT_EQ(CsvText(tables[1]), "Protocol,Datagrams,Datagrams %,Bytes,Bytes %\r\n"
                                  "TCP (6),1,50.0,300,75.0\r\nUDP (17),1,50.0,100,25.0\r\n");
    EXPECT_EQ(CsvText(tables[2]), "Host,Sent datagrams,Sent bytes,Received datagrams,Received bytes\r\n"
                                  "10.0.0.1,1,300,1,100\r\n10.0.0.2,1,100,1,300\r\n");
    EXPECT_EQ(CsvText(tables[3]),
              "Address A,Address B,A to B datagrams,A to B bytes,B to A datagrams,B to A bytes,Datagrams,Bytes,First,Last\r\n"
              "10.0.0.1,10.0.0.2,1,300,1,100,2,400,2003-12-21 14:05:09.123,2003-12-21 14:05:10.000\r\n");
    // The mean covers two seconds: (300 + 100) / 2 = 200 bytes.
    EXPECT_EQ(tables[0].notes, (std::vector<std::string>{"peak: 1.0 datagrams/s, 300.0 bytes/s",
                                                         "mean: 1.0 datagrams/s, 200.0 bytes/s"}));
    // The key is 8 + 1 + 8 = 17 bytes with a NUL in the middle. The literal is split because
    // "\010" would be read as a single octal escape.
    EXPECT_EQ(tables[3].Key(0), std::string("10.0.0.1\0" "10.0.0.2", 17));
}

}  // namespace
