// Counts the row store's rows on a thread of its own, in batches, and publishes snapshots of the counts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stats/TrafficCounter.h"

class RowStore;

// The receive thread is not involved: the collector reads rows that are already stored, a few
// hundred at a time under the store's read lock, copies their texts out and counts them after
// letting go. Its thread runs at nice 10. A Clear of the store empties the counts.
class StatsCollector {
public:
    static constexpr int kPollMilliseconds = 200;
    static constexpr int kPublishMilliseconds = 500;

    explicit StatsCollector(const RowStore& store);
    ~StatsCollector();
    StatsCollector(const StatsCollector&) = delete;
    StatsCollector& operator=(const StatsCollector&) = delete;

    // Starts or resumes the counting thread; Pause ends it, keeping the counts so far.
    void Resume();
    void Pause();
    bool Running() const { return m_thread.joinable(); }

    // Counts every row stored now, on the calling thread, and publishes the result; only while
    // paused (tests, and a last count before a report).
    void CatchUp();
    // The latest published counts (never null).
    std::shared_ptr<const StatsSnapshot> Latest() const;
    // Rows counted so far since the last Clear, and the store's count of Clear calls they follow.
    std::size_t Counted() const;
    std::uint64_t CountedAfterClears() const;

private:
    struct Batch;
    // Counts one batch; false when nothing new was stored.
    bool Step(Batch& batch);
    void Publish();
    void Run();

    const RowStore& m_store;
    TrafficCounter m_counter;   // used by one thread at a time: the worker, or CatchUp while paused
    std::size_t m_next = 0;     // the first row not counted yet
    std::atomic<bool> m_stop{false};  // Pause asks the thread to end, also in the middle of a backlog
    std::uint64_t m_clears = 0;
    std::uint64_t m_renames = 0;

    mutable std::mutex m_mutex;  // guards what follows
    std::shared_ptr<const StatsSnapshot> m_latest;
    std::size_t m_counted = 0;
    std::uint64_t m_countedClears = 0;
    std::condition_variable m_wake;
    std::thread m_thread;
};
