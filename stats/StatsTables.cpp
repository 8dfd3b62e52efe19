// Turning counted figures into table rows: numbers as plain digits, shares in per cent, times local.
#include "stats/StatsTables.h"

#include <cstdio>
#include <ctime>

namespace {

// Builds the four statistics tables from a snapshot's figures. Small helpers make the cells,
// pairing the text to show with the number to sort by, so rounding in the text does not disturb
// the order. StatsTables takes the rate series from the snapshot's buckets and hands it to
// RatesTable, while the other tables read the snapshot directly. CaptureTimeText serves both the
// rate rows and the conversation times.
StatsCell Count(std::uint64_t value)
{
    // The text keeps all digits, but a double is exact only up to 2^53, so larger counts that lie
    // close together can sort as equal.
    return {std::to_string(value), static_cast<double>(value), true};
}

StatsCell Decimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return {text, value, true};
}

StatsCell Share(std::uint64_t part, std::uint64_t whole)
{
    // An empty total gives 0.0 instead of a division by zero. A part of 1 in 3 shows as 33.3 but
    // sorts by the unrounded share.
    const double share = whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", share);
    return {text, share, true};
}

StatsCell Text(const std::string& text)
{
    return {text, 0, false};
}

StatsCell Time(std::int64_t timeNs)
{
    // Sorts by the full nanoseconds, so two times that show the same millisecond still keep their
    // order.
    return {CaptureTimeText(timeNs, true), static_cast<double>(timeNs), true};
}

// Says whether the list is complete: 50 shown of 1234 gives "top 50 of 1234 hosts", while equal
// numbers give just "1234 hosts".
std::string Total(const char* what, std::size_t shown, std::size_t all)
{
    if (shown == all)
        return std::to_string(all) + " " + what;
    return "top " + std::to_string(shown) + " of " + std::to_string(all) + " " + what;
}

}  // namespace

std::string CaptureTimeText(std::int64_t timeNs, bool withMillis)
{
    const std::int64_t second = RateBuckets::SecondOf(timeNs);
    // The second is rounded down, so the remainder is never negative: a time of -1 ns lies in
    // second -1 and gives 999 milliseconds.
    const auto millis = static_cast<int>((timeNs - second * 1'000'000'000) / 1'000'000);
    const std::time_t when = static_cast<std::time_t>(second);
    std::tm local{};
    // A time that cannot be turned into a local date is shown as its plain count of seconds,
    // without milliseconds.
    if (localtime_r(&when, &local) == nullptr)
        return std::to_string(second);
    char text[64];
    // strftime returns the length it wrote, which is where the milliseconds are appended.
    std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    if (withMillis)
        std::snprintf(text + length, sizeof text - length, ".%03d", millis);
    return text;
}

StatsTable RatesTable(const RateSeries& series)
{
    StatsTable table;
    table.name = "rates";
    table.title = "Rates (" + std::to_string(series.bucketSeconds) + " s buckets, last " +
                  std::to_string(RateBuckets::kWindowSeconds / 60) + " minutes)";
    table.headers = {"Time", "Datagrams/s", "Bytes/s"};
    // The start goes back to nanoseconds because CaptureTimeText expects them, while the cell
    // sorts by the second itself. A bucket's start is aligned, so the first time shown can lie
    // slightly before the span.
    for (const RatePoint& point : series.points)
        table.rows.push_back({{CaptureTimeText(point.startSecond * 1'000'000'000, false),
                               static_cast<double>(point.startSecond), true},
                              Decimal(point.datagramsPerSecond),
                              Decimal(point.bytesPerSecond)});
    char note[160];
    std::snprintf(note, sizeof note, "peak: %.1f datagrams/s, %.1f bytes/s", series.peakDatagrams, series.peakBytes);
    table.notes.emplace_back(note);
    std::snprintf(note, sizeof note, "mean: %.1f datagrams/s, %.1f bytes/s", series.meanDatagrams, series.meanBytes);
    table.notes.emplace_back(note);
    return table;
}

StatsTable ProtocolsTable(const StatsSnapshot& snapshot)
{
    StatsTable table;
    table.name = "protocols";
    table.title = "Protocols";
    table.headers = {"Protocol", "Datagrams", "Datagrams %", "Bytes", "Bytes %"};
    // Shares are taken of the snapshot's totals, not of the sum of the listed rows.
    for (const ProtocolStat& stat : snapshot.protocols)
        table.rows.push_back({Text(stat.protocol), Count(stat.tally.datagrams),
                              Share(stat.tally.datagrams, snapshot.total.datagrams), Count(stat.tally.bytes),
                              Share(stat.tally.bytes, snapshot.total.bytes)});
    table.notes.push_back("total: " + std::to_string(snapshot.total.datagrams) + " datagrams, " +
                          std::to_string(snapshot.total.bytes) + " bytes");
    return table;
}

StatsTable HostsTable(const StatsSnapshot& snapshot)
{
    StatsTable table;
    table.name = "hosts";
    table.title = "Hosts";
    table.headers = {"Host", "Sent datagrams", "Sent bytes", "Received datagrams", "Received bytes"};
    for (const HostStat& stat : snapshot.hosts)
        table.rows.push_back({Text(stat.host), Count(stat.sent.datagrams), Count(stat.sent.bytes),
                              Count(stat.received.datagrams), Count(stat.received.bytes)});
    // The list's size is compared with the separate host count, so the note tells when the rows
    // are only a part of the hosts.
    table.notes.push_back(Total("hosts", snapshot.hosts.size(), snapshot.hostCount));
    return table;
}

StatsTable ConversationsTable(const StatsSnapshot& snapshot)
{
    StatsTable table;
    table.name = "conversations";
    table.title = "Conversations";
    table.headers = {"Address A", "Address B", "A to B datagrams", "A to B bytes", "B to A datagrams",
                     "B to A bytes", "Datagrams", "Bytes", "First", "Last"};
    // One address can appear in several conversations, so a row is named by both addresses
    // together.
    table.keyColumns = 2;
    // The cells must follow the order of the headings, with A and B first because Key reads the
    // leading columns. The combined figures are added up here from the two directions.
    for (const ConversationStat& stat : snapshot.conversations)
        table.rows.push_back({Text(stat.a), Text(stat.b), Count(stat.aToB.datagrams), Count(stat.aToB.bytes),
                              Count(stat.bToA.datagrams), Count(stat.bToA.bytes),
                              Count(stat.aToB.datagrams + stat.bToA.datagrams), Count(stat.aToB.bytes + stat.bToA.bytes),
                              Time(stat.firstNs), Time(stat.lastNs)});
    table.notes.push_back(Total("conversations", snapshot.conversations.size(), snapshot.conversationCount));
    return table;
}

std::vector<StatsTable> StatsTables(const StatsSnapshot& snapshot, int bucketSeconds)
{
    // The span ends at the newest second of capture time, not at the current clock. With no
    // datagrams the 0 has no effect, because Series returns an empty series before using it.
    const std::int64_t end = snapshot.rates.LatestSecond().value_or(0);
    return {RatesTable(snapshot.rates.Series(bucketSeconds, end)), ProtocolsTable(snapshot), HostsTable(snapshot),
            ConversationsTable(snapshot)};
}
