// Tests of the counting: a known set of rows gives known protocols, hosts, conversations and renames.
#include "stats/TrafficCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds hand-made rows into a TrafficCounter and compares its snapshots with totals worked out in
// advance. One small capture serves both the basic counting test and the rename test, through a
// helper that replays it into a new counter. Other cases cover the key shared by both directions,
// the cut to the largest entries, and clearing.
struct Row {
    const char* protocol;
    const char* source;
    const char* destination;
    std::uint32_t bytes;
    std::int64_t second;
};

constexpr std::int64_t kNs = 1'000'000'000;

// A small capture: a TCP exchange between A and B in both directions, UDP from C to A, ICMP from B to C.
const std::vector<Row> kCapture = {
    {"TCP (6)", "10.0.0.1", "10.0.0.2", 60, 100},  {"TCP (6)", "10.0.0.2", "10.0.0.1", 1500, 100},
    {"TCP (6)", "10.0.0.1", "10.0.0.2", 40, 101},  {"UDP (17)", "10.0.0.3", "10.0.0.1", 200, 102},
    {"ICMP (1)", "10.0.0.2", "10.0.0.3", 84, 103}, {"TCP (6)", "10.0.0.2", "10.0.0.1", 1500, 104},
};

TrafficCounter Count(const std::vector<Row>& rows)
{
    TrafficCounter counter;
    // The added quarter second shows whether first and last times keep their fraction: second 100
    // becomes 100.25 s in nanoseconds.
    for (const Row& row : rows)
        counter.Add(row.protocol, row.source, row.destination, row.bytes, row.second * kNs + 250'000'000);
    return counter;
}

// The pointer refers into the snapshot's own list, so the snapshot must be a named object that
// outlives it. An unknown host gives null.
const HostStat* FindHost(const StatsSnapshot& snapshot, const std::string& host)
{
    for (const HostStat& stat : snapshot.hosts)
        if (stat.host == host)
            return &stat;
    return nullptr;
}

TEST(TrafficCounter, CountsProtocolsHostsAndConversationsOfAKnownCapture)
{
    const StatsSnapshot snapshot = Count(kCapture).Snapshot();
    // 60 + 1500 + 40 + 200 + 84 + 1500 = 3384 bytes.
    EXPECT_EQ(snapshot.total, (Tally{6, 3384}));

    struct ProtocolCase {
        const char* protocol;
        Tally tally;
    };
    // The order does not follow bytes: ICMP with 84 stands before UDP with 200. TCP leads with
    // four datagrams, and the two protocols with one each come in text order.
    const ProtocolCase protocols[] = {{"TCP (6)", {4, 3100}}, {"ICMP (1)", {1, 84}}, {"UDP (17)", {1, 200}}};
    ASSERT_EQ(snapshot.protocols.size(), std::size(protocols));
    for (std::size_t i = 0; i < std::size(protocols); ++i) {
        EXPECT_EQ(snapshot.protocols[i].protocol, protocols[i].protocol) << i;
        EXPECT_EQ(snapshot.protocols[i].tally, protocols[i].tally) << protocols[i].protocol;
    }

    struct HostCase {
        const char* host;
        Tally sent;
        Tally received;
    };
    // Hosts rank by bytes sent and received together: 100 + 3200 = 3300, then 3084 + 100 = 3184,
    // then 200 + 84 = 284.
    const HostCase hosts[] = {{"10.0.0.1", {2, 100}, {3, 3200}},
                              {"10.0.0.2", {3, 3084}, {2, 100}},
                              {"10.0.0.3", {1, 200}, {1, 84}}};
    ASSERT_EQ(snapshot.hosts.size(), std::size(hosts));
    for (std::size_t i = 0; i < std::size(hosts); ++i) {
        EXPECT_EQ(snapshot.hosts[i].host, hosts[i].host) << "rank " << i;
        EXPECT_EQ(snapshot.hosts[i].sent, hosts[i].sent) << hosts[i].host;
        EXPECT_EQ(snapshot.hosts[i].received, hosts[i].received) << hosts[i].host;
    }

    struct ConversationCase {
        const char* a;
        const char* b;
        Tally aToB;
        Tally bToA;
        std::int64_t first;
        std::int64_t last;
    };
    const ConversationCase conversations[] = {{"10.0.0.1", "10.0.0.2", {2, 100}, {2, 3000}, 100, 104},
                                              {"10.0.0.1", "10.0.0.3", {0, 0}, {1, 200}, 102, 102},
                                              {"10.0.0.2", "10.0.0.3", {1, 84}, {0, 0}, 103, 103}};
    ASSERT_EQ(snapshot.conversations.size(), std::size(conversations));
    for (std::size_t i = 0; i < std::size(conversations); ++i) {
        const ConversationStat& got = snapshot.conversations[i];
        const ConversationCase& want = conversations[i];
        EXPECT_EQ(got.a, want.a) << i;
        EXPECT_EQ(got.b, want.b) << i;
        EXPECT_EQ(got.aToB, want.aToB) << want.a << " " << want.b;
        EXPECT_EQ(got.bToA, want.bToA) << want.a << " " << want.b;
        EXPECT_EQ(got.firstNs, want.first * kNs + 250'000'000);
        EXPECT_EQ(got.lastNs, want.last * kNs + 250'000'000);
    }
}

TEST(TrafficCounter, BothDirectionsShareOneConversationKey)
{
    const struct {
        const char* x;
        const char* y;
    } pairs[] = {{"10.0.0.1", "10.0.0.2"}, {"b.example", "a.example"}, {"10.0.0.9", "10.0.0.10"}, {"same", "same"}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(TrafficCounter::ConversationKey(pair.x, pair.y), TrafficCounter::ConversationKey(pair.y, pair.x))
            << pair.x << " " << pair.y;
    }
    // The separator keeps pairs apart whose joined texts would read alike.
    EXPECT_NE(TrafficCounter::ConversationKey("a", "bc"), TrafficCounter::ConversationKey("ab", "c"));
}

TEST(TrafficCounter, KeepsTheTopHostsAndConversationsByBytesAndClears)
{
    TrafficCounter counter;
    // Each sender's byte count equals the last part of its address, so the ranking can be read off
    // the address.
    for (std::uint32_t i = 1; i <= 150; ++i)
        counter.Add("UDP (17)", ("10.1.0." + std::to_string(i)).c_str(), "10.2.0.1", i, 0);
    const StatsSnapshot snapshot = counter.Snapshot(100);
    ASSERT_EQ(snapshot.hosts.size(), 100u);
    // The counts cover everything seen, not just the 100 entries kept: 150 senders and one
    // receiver.
    EXPECT_EQ(snapshot.hostCount, 151u);
    // The receiver takes in 1 + 2 + ... + 150 = 11325 bytes, far more than any one sender.
    EXPECT_EQ(snapshot.hosts[0].host, "10.2.0.1");
    EXPECT_EQ(snapshot.hosts[1].host, "10.1.0.150");
    // The receiver fills one of the 100 places, leaving 99 for senders 150 down to 52. The
    // conversations have no such entry, so their list reaches down to 51.
    EXPECT_EQ(snapshot.hosts[99].host, "10.1.0.52");
    ASSERT_EQ(snapshot.conversations.size(), 100u);
    EXPECT_EQ(snapshot.conversationCount, 150u);
    EXPECT_EQ(snapshot.conversations[0].a, "10.1.0.150");
    EXPECT_EQ(snapshot.conversations[99].a, "10.1.0.51");

    // Clearing must empty the rate buckets too, not only the tallies; the last check below covers
    // that.
    counter.Clear();
    const StatsSnapshot empty = counter.Snapshot();
    EXPECT_EQ(empty.total, Tally{});
    EXPECT_TRUE(empty.protocols.empty());
    EXPECT_TRUE(empty.hosts.empty());
    EXPECT_TRUE(empty.conversations.empty());
    EXPECT_FALSE(empty.rates.LatestSecond().has_value());
}

TEST(TrafficCounter, LateNamesMergeIntoTheNamedHostAndConversation)
{
    TrafficCounter counter = Count(kCapture);
    // After the answer, new rows already carry the name; the earlier ones are merged into it.
    counter.Add("TCP (6)", "host-b.example", "10.0.0.1", 1000, 105 * kNs);
    // The named host already exists when the rename arrives, so the old tallies must be added to
    // it, neither replacing it nor leaving a second entry.
    counter.ApplyRenames({{"10.0.0.2", "host-b.example"}});
    const StatsSnapshot snapshot = counter.Snapshot();
    EXPECT_EQ(FindHost(snapshot, "10.0.0.2"), nullptr);
    const HostStat* named = FindHost(snapshot, "host-b.example");
    ASSERT_NE(named, nullptr);
    // Three datagrams with 3084 bytes under the address plus one with 1000 under the name.
    EXPECT_EQ(named->sent, (Tally{4, 4084}));
    EXPECT_EQ(named->received, (Tally{2, 100}));
    ASSERT_EQ(snapshot.conversations.size(), 3u);
    const ConversationStat& top = snapshot.conversations[0];
    EXPECT_EQ(top.a, "10.0.0.1");
    EXPECT_EQ(top.b, "host-b.example");
    EXPECT_EQ(top.aToB, (Tally{2, 100}));
    EXPECT_EQ(top.bToA, (Tally{3, 4000}));
    EXPECT_EQ(top.firstNs, 100 * kNs + 250'000'000);
    // The row added under the name is the latest and was given without the quarter second, so the
    // merged conversation takes its end from that row and its start from the older ones.
    EXPECT_EQ(top.lastNs, 105 * kNs);
    // Renaming the smaller end swaps the pair's order, and its directions with it.
    counter.ApplyRenames({{"10.0.0.2", "host-b.example"}, {"10.0.0.1", "z.example"}});
    const StatsSnapshot renamed = counter.Snapshot();
    const ConversationStat& swapped = renamed.conversations[0];
    EXPECT_EQ(swapped.a, "host-b.example");
    EXPECT_EQ(swapped.b, "z.example");
    EXPECT_EQ(swapped.aToB, (Tally{3, 4000}));
    EXPECT_EQ(swapped.bToA, (Tally{2, 100}));
}

}  // namespace
