// Per-second buckets of capture time, trimmed to the graph's window, summed into 1 s or 10 s buckets.
#include "stats/RateBuckets.h"

#include <algorithm>

namespace {

// Counts datagrams into a map of one-second tallies and turns a span of them into per-second
// rates. Add drops the oldest seconds as newer ones arrive, and the map's order gives the oldest
// and newest second directly. FloorDiv serves both the second of a time and the alignment of
// buckets, so both round down before 1970 too.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    // C++ division truncates toward zero, so an inexact negative quotient is one too high: for -5
    // and 10 it is 0, and this returns -1.
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

}  // namespace

std::int64_t RateBuckets::SecondOf(std::int64_t timeNs)
{
    return FloorDiv(timeNs, 1'000'000'000);
}

void RateBuckets::Add(std::int64_t timeNs, std::uint32_t bytes)
{
    const std::int64_t second = SecondOf(timeNs);
    if (!m_seconds.empty()) {
        const std::int64_t latest = m_seconds.rbegin()->first;
        // With 360 seconds kept and latest 1000, second 640 is dropped and 641 still counts.
        if (second <= latest - kKeepSeconds)
            return;
        // Only a newer second moves the window: 1001 erases every key below 642.
        if (second > latest)
            m_seconds.erase(m_seconds.begin(), m_seconds.lower_bound(second - kKeepSeconds + 1));
    }
    m_seconds[second].Add(bytes);
}

void RateBuckets::Clear()
{
    m_seconds.clear();
}

std::optional<std::int64_t> RateBuckets::LatestSecond() const
{
    if (m_seconds.empty())
        return std::nullopt;
    return m_seconds.rbegin()->first;
}

RateSeries RateBuckets::Series(int bucketSeconds, std::int64_t endSecond) const
{
    RateSeries series;
    series.bucketSeconds = std::max(1, bucketSeconds);
    const std::int64_t size = series.bucketSeconds;
    if (m_seconds.empty())
        return series;
    // For endSecond 1000 the span starts at 701, or later if the oldest second kept is later.
    const std::int64_t first = std::max(endSecond - kWindowSeconds + 1, m_seconds.begin()->first);
    if (first > endSecond)
        return series;
    series.firstSecond = first;
    series.lastSecond = endSecond;
    Tally total;
    // Buckets start at multiples of size, so the first may begin before the span: first 701 with
    // size 10 starts at 700.
    for (std::int64_t start = FloorDiv(first, size) * size; start <= endSecond; start += size) {
        const std::int64_t from = std::max(start, first);
        const std::int64_t to = std::min(start + size - 1, endSecond);
        Tally bucket;
        for (auto it = m_seconds.lower_bound(from); it != m_seconds.end() && it->first <= to; ++it)
            bucket.Add(it->second);
        total.Add(bucket);
        // Edge buckets are divided by the seconds they really cover, here 701 to 709, nine
        // seconds; dividing by size would make them look too low.
        const auto covered = static_cast<double>(to - from + 1);
        RatePoint point{start, static_cast<double>(bucket.datagrams) / covered,
                        static_cast<double>(bucket.bytes) / covered};
        series.peakDatagrams = std::max(series.peakDatagrams, point.datagramsPerSecond);
        series.peakBytes = std::max(series.peakBytes, point.bytesPerSecond);
        series.points.push_back(point);
    }
    // The mean is taken over the whole span, empty seconds included. Averaging the points would
    // give a partial bucket the weight of a full one.
    const auto seconds = static_cast<double>(endSecond - first + 1);
    series.meanDatagrams = static_cast<double>(total.datagrams) / seconds;
    series.meanBytes = static_cast<double>(total.bytes) / seconds;
    return series;
}
