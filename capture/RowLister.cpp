// Batches of finished rows handed from the receive thread to the listing thread, their room reused.
#include "capture/RowLister.h"

#include <utility>

// Circulates batches between one filling thread and one worker: Next and Commit fill a batch,
// Flush queues it, and Loop works through it in order and returns it as a spare. The filling batch
// and its count are used without the lock, so Next, Commit, Flush and Drain belong to a single
// thread.
RowLister::RowLister(Work work) : m_work(std::move(work)), m_filling(std::make_unique<Batch>(kBatchRows)), m_batches(1)
{
    m_thread = std::thread(&RowLister::Loop, this);
}

RowLister::~RowLister()
{
    Flush();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

RowLister::Entry& RowLister::Next()
{
    return (*m_filling)[m_filled];
}

void RowLister::Commit()
{
    const auto now = std::chrono::steady_clock::now();
    if (m_filled++ == 0)
        m_firstAt = now;
    // The age is checked only on a commit; with no further commit, a partial batch stays here
    // until Flush.
    if (m_filled == kBatchRows || now - m_firstAt >= kMaxWait)
        Flush();
}

void RowLister::Flush()
{
    if (m_filled == 0)
        return;
    std::unique_lock lock(m_mutex);
    m_full.emplace_back(std::move(m_filling), std::exchange(m_filled, 0));
    m_changed.notify_all();
    if (m_spare.empty() && m_batches < kBatches) {
        m_filling = std::make_unique<Batch>(kBatchRows);
        ++m_batches;
        return;
    }
    m_changed.wait(lock, [this] { return !m_spare.empty(); });
    m_filling = std::move(m_spare.back());
    m_spare.pop_back();
}

void RowLister::Drain()
{
    Flush();
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: Loop pops a batch before working on it.
    m_changed.wait(lock, [this] { return m_full.empty() && !m_working; });
}

void RowLister::Loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_full.empty(); });
        if (m_full.empty())
            return;  // stopping, and everything is listed
        auto [batch, count] = std::move(m_full.front());
        m_full.pop_front();
        m_working = true;
        lock.unlock();
        // Only count entries are current; a reused batch still holds old ones beyond them.
        for (std::size_t i = 0; i < count; ++i)
            m_work((*batch)[i]);
        lock.lock();
        m_working = false;
        m_spare.push_back(std::move(batch));
        m_changed.notify_all();
    }
}
