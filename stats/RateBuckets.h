// Datagrams and bytes per second of capture time, kept for the last minutes, and the rate series made of them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "stats/StatsTypes.h"

class RateBuckets {
public:
    static constexpr std::int64_t kWindowSeconds = 300;  // what the graph shows

    void Add(std::int64_t timeNs, std::uint32_t bytes);
    void Clear();
    // The newest second that holds a datagram, if any.
    std::optional<std::int64_t> LatestSecond() const;
    // The last kWindowSeconds up to endSecond (included) in buckets of bucketSeconds, aligned to
    // multiples of it; the span starts no earlier than the oldest second kept.
    RateSeries Series(int bucketSeconds, std::int64_t endSecond) const;

    // Seconds since 1970 of a capture time in nanoseconds, rounded down (also before 1970).
    static std::int64_t SecondOf(std::int64_t timeNs);

private:
    std::map<std::int64_t, Tally> m_seconds;
    // A datagram older than this many seconds before the newest is not kept: out of the graph.
    static constexpr std::int64_t kKeepSeconds = kWindowSeconds + 60;
};
