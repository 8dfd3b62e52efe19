// The figures the statistics count: tallies per protocol, host and conversation, and rate buckets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Tally {
    std::uint64_t datagrams = 0;
    std::uint64_t bytes = 0;

    void Add(std::uint64_t length)
    {
        ++datagrams;
        bytes += length;
    }
    void Add(const Tally& other)
    {
        datagrams += other.datagrams;
        bytes += other.bytes;
    }
    bool operator==(const Tally&) const = default;
};

struct ProtocolStat {
    std::string protocol;  // the protocol column's text
    Tally tally;
};

struct HostStat {
    std::string host;  // the address column's text: the name once it is known
    Tally sent;
    Tally received;
};

// One unordered address pair: a is the smaller text, b the larger, whichever sent first.
struct ConversationStat {
    std::string a;
    std::string b;
    Tally aToB;
    Tally bToA;
    std::int64_t firstNs = 0;  // capture time of its earliest and latest datagram
    std::int64_t lastNs = 0;
};

// One bucket of the rate graph: it starts at startSecond (seconds since 1970, capture time) and
// its rates are its counts divided by the seconds of it that the graph covers.
struct RatePoint {
    std::int64_t startSecond = 0;
    double datagramsPerSecond = 0;
    double bytesPerSecond = 0;
};

struct RateSeries {
    int bucketSeconds = 1;
    std::int64_t firstSecond = 0;  // the covered span, both ends included
    std::int64_t lastSecond = 0;
    std::vector<RatePoint> points;  // oldest first, empty buckets included
    double peakDatagrams = 0;       // the highest bucket's rate
    double peakBytes = 0;
    double meanDatagrams = 0;       // everything in the span divided by its seconds
    double meanBytes = 0;
};
