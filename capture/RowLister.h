// The listing thread: finished rows are handed over in batches, and each is stored and appended there, in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/RowSink.h"

// Takes the temporary store's work (a copy of the bytes per file, its bookkeeping, the purges)
// and the row's appending off the receive thread: what the receive thread would have done after
// a row was finished is done here for each entry, in the order the entries were committed, so a
// row still appears only once its file is stored. A batch goes over when it is full or its first
// entry has waited kMaxWait, so the store never sees a pause that the receive thread did not make
// (it writes what it holds after a quiet time). At most kBatches batches are in flight; Commit
// waits for room beyond that.
class RowLister {
public:
    struct Entry {
        RowTexts row;
        bool autoScroll = false;
        bool store = false;         // its bytes go to the temporary store
        std::string bytes;          // the datagram, when stored
        std::timespec when{};       // its capture time
        std::uint64_t holdUpTo = 0;    // how long the store may hold the bytes in memory
        std::uint64_t purgeBytes = 0;  // a purge of this many bytes follows it (0: none)
        bool idle = false;          // no row: the receive thread is about to wait for traffic
    };
    using Work = std::function<void(Entry& entry)>;

    static constexpr std::size_t kBatchRows = 256;
    static constexpr std::size_t kBatches = 32;
    static constexpr std::chrono::milliseconds kMaxWait{2};

    explicit RowLister(Work work);
    // Lists what was committed, then ends the thread.
    ~RowLister();
    RowLister(const RowLister&) = delete;
    RowLister& operator=(const RowLister&) = delete;

    // The entry to fill next; it keeps the room of its strings from earlier use. Commit hands it on.
    Entry& Next();
    void Commit();
    // Hands the entries committed so far to the thread now (the receive thread is about to wait).
    void Flush();
    // Returns once every entry committed so far has been listed.
    void Drain();

private:
    using Batch = std::vector<Entry>;
    void Loop();

    Work m_work;
    std::unique_ptr<Batch> m_filling;  // the receive thread's own
    std::size_t m_filled = 0;
    std::chrono::steady_clock::time_point m_firstAt;  // when the filling batch's first entry was committed

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<std::unique_ptr<Batch>, std::size_t>> m_full;  // batches and their entry counts
    std::vector<std::unique_ptr<Batch>> m_spare;
    std::size_t m_batches = 0;  // made so far
    bool m_working = false;
    bool m_stopping = false;
    std::thread m_thread;
};
