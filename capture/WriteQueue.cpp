// The temporary store's writer threads: hold, release, write, delete and cancel, all under one lock.
#include "capture/WriteQueue.h"

#include <algorithm>
#include <utility>

#include "capture/PacketFolder.h"

// Passes file writes and deletions from producers to writer threads through two queues, held and
// ready. Push parks a write as held or queues the job as ready; WriterLoop takes ready jobs in
// order and has Run do the folder work outside m_mutex. That mutex guards queues, counters and job
// states. Cancelling changes a job's state and the counters at once, while its queue entry may
// stay until it reaches the front. Writers, producers, clears and idle waiters share m_changed,
// hence notify_all.
WriteQueue::WriteQueue(PacketFolder& folder, TempWriterOptions options, Done done)
    : m_folder(folder), m_options(std::move(options)), m_done(std::move(done))
{
    m_options.writers = std::max<std::size_t>(m_options.writers, 1);
    m_options.queueFiles = std::max<std::size_t>(m_options.queueFiles, 1);
}

WriteQueue::~WriteQueue()
{
    {
        // Files still held or queued are written: nothing that was handed over is lost.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        ReleaseHeldLocked();
    }
    // The lock is released by now, because the writers need it to drain the ready queue before
    // they can be joined.
    m_changed.notify_all();
    for (std::thread& writer : m_writers)
        writer.join();
}

// Needs m_mutex held. The held counters and the wake-up are left to the caller.
void WriteQueue::MoveToReadyLocked(const std::shared_ptr<FileWrite>& job)
{
    job->where = FileWrite::Where::Ready;
    ++m_readyCount;
    m_readyBytes += job->bytes.size();
    m_ready.push_back(job);
}

void WriteQueue::ReleaseHeldLocked()
{
    if (m_held.empty())
        return;
    for (const auto& job : m_held)
        if (job->state == FileWrite::State::Pending)
            MoveToReadyLocked(job);
    m_held.clear();
    m_heldCount = 0;
    m_heldBytes = 0;
    m_changed.notify_all();
}

void WriteQueue::Push(std::shared_ptr<FileWrite> job, std::uint64_t holdUpTo)
{
    std::unique_lock lock(m_mutex);
    // The writers start with the first job, under the lock, so two producers cannot both start
    // them.
    if (m_writers.empty())
        for (std::size_t i = 0; i < m_options.writers; ++i)
            m_writers.emplace_back(&WriteQueue::WriterLoop, this);
    auto dropped = [&] {
        return job->unlink ? job->epoch != m_epoch : job->state != FileWrite::State::Pending;
    };
    if (dropped())
        return;
    if (holdUpTo > 0 && !job->unlink) {
        const bool wasEmpty = m_heldCount == 0;
        job->where = FileWrite::Where::Held;
        ++m_heldCount;
        m_heldBytes += job->bytes.size();
        m_held.push_back(std::move(job));
        m_lastHeld = std::chrono::steady_clock::now();
        bool released = false;
        // With holdUpTo 100 and 40 and 50 bytes held, adding 30 makes 120: the 40 moves to ready
        // and 80 stay held. A write larger than holdUpTo moves on at once.
        while (m_heldBytes > holdUpTo && !m_held.empty()) {
            std::shared_ptr<FileWrite> oldest = std::move(m_held.front());
            m_held.pop_front();
            // CancelLocked has already taken this job off the counters; subtracting it again would
            // wrap them below zero.
            if (oldest->state != FileWrite::State::Pending)
                continue;
            --m_heldCount;
            m_heldBytes -= oldest->bytes.size();
            MoveToReadyLocked(oldest);
            released = true;
        }
        if (wasEmpty || released)
            m_changed.notify_all();  // a writer starts its quiet timer, or has files to write
        return;
    }
    if (!job->unlink)
        ReleaseHeldLocked();  // keeps the order in which files were handed over
    const std::size_t size = job->bytes.size();
    auto hasRoom = [&] {
        // An empty queue takes a job of any size; otherwise a file larger than queueBytes would
        // wait forever.
        return m_readyCount == 0 ||
               (m_readyCount < m_options.queueFiles && m_readyBytes + size <= m_options.queueBytes);
    };
    if (!hasRoom()) {
        ++m_waiting;
        m_changed.notify_all();  // lets tests see the waiting producer
        m_changed.wait(lock, hasRoom);
        --m_waiting;
        // Checked again because the wait gives up the lock, so the job may have been cancelled or
        // the epoch may have moved on.
        if (dropped())
            return;  // a clear came while waiting
    }
    MoveToReadyLocked(job);
    lock.unlock();
    m_changed.notify_all();
}

WriteQueue::Cancel WriteQueue::CancelWrite(const std::shared_ptr<FileWrite>& job, bool onlyPending)
{
    std::lock_guard lock(m_mutex);
    return CancelLocked(*job, onlyPending);
}

void WriteQueue::CancelWrites(const std::vector<std::shared_ptr<FileWrite>>& jobs, std::vector<Cancel>& results)
{
    results.clear();
    std::lock_guard lock(m_mutex);
    for (const auto& job : jobs)
        results.push_back(CancelLocked(*job, false));
}

WriteQueue::Cancel WriteQueue::CancelLocked(FileWrite& job, bool onlyPending)
{
    switch (job.state) {
    case FileWrite::State::Pending:
        job.state = FileWrite::State::Cancelled;
        // A pending write in neither queue only changes state here, and Push drops it on arrival.
        if (job.where == FileWrite::Where::Held) {
            --m_heldCount;
            m_heldBytes -= job.bytes.size();
            // Trims cancelled jobs from the front only, which avoids a search; those behind a
            // pending job are skipped later.
            while (!m_held.empty() && m_held.front()->state != FileWrite::State::Pending)
                m_held.pop_front();
        } else if (job.where == FileWrite::Where::Ready) {
            --m_readyCount;
            m_readyBytes -= job.bytes.size();
            while (!m_ready.empty() && m_ready.front()->state != FileWrite::State::Pending)
                m_ready.pop_front();
            m_changed.notify_all();  // room for a waiting producer
        }
        return Cancel::Cancelled;
    case FileWrite::State::Cancelled:
        return Cancel::Cancelled;
    case FileWrite::State::Writing:
        if (onlyPending)
            return Cancel::TooLate;
        // The write cannot be stopped now; Run sees this state afterwards and deletes the file.
        job.state = FileWrite::State::Doomed;
        return Cancel::AfterWrite;
    case FileWrite::State::Doomed:
        return Cancel::AfterWrite;
    case FileWrite::State::Done:
        break;
    }
    return Cancel::TooLate;
}

std::uint64_t WriteQueue::Epoch()
{
    std::lock_guard lock(m_mutex);
    return m_epoch;
}

void WriteQueue::BeginClear()
{
    std::unique_lock lock(m_mutex);
    ++m_epoch;
    // A count rather than a flag, so with overlapping clears the writers resume only after the
    // last EndClear.
    ++m_paused;
    for (auto* jobs : {&m_held, &m_ready})
        for (const auto& job : *jobs)
            if (job->state == FileWrite::State::Pending)
                job->state = FileWrite::State::Cancelled;
    m_held.clear();
    m_ready.clear();
    m_heldCount = m_readyCount = 0;
    m_heldBytes = m_readyBytes = 0;
    m_changed.notify_all();
    // Writers check m_paused under this lock before taking a job, so from here m_running can only
    // fall.
    m_changed.wait(lock, [this] { return m_running == 0; });
}

void WriteQueue::EndClear()
{
    {
        std::lock_guard lock(m_mutex);
        --m_paused;
    }
    m_changed.notify_all();
}

void WriteQueue::ReleaseHeld()
{
    std::lock_guard lock(m_mutex);
    ReleaseHeldLocked();
}

void WriteQueue::WaitIdle()
{
    std::unique_lock lock(m_mutex);
    ReleaseHeldLocked();
    m_changed.wait(lock, [this] { return m_readyCount == 0 && m_heldCount == 0 && m_running == 0; });
}

std::size_t WriteQueue::WaitingProducers()
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void WriteQueue::WriterLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_paused == 0) {
            if (!m_ready.empty()) {
                std::shared_ptr<FileWrite> job = std::move(m_ready.front());
                m_ready.pop_front();
                // Cancelled jobs left the counters when they were cancelled, so they are passed
                // over before the subtraction below.
                if (job->state != FileWrite::State::Pending || (job->unlink && job->epoch != m_epoch))
                    continue;
                --m_readyCount;
                m_readyBytes -= job->bytes.size();
                job->state = FileWrite::State::Writing;
                job->where = FileWrite::Where::Nowhere;
                // Runs with m_mutex held, so the callback must not call back into this queue.
                if (m_options.onTaken && !job->unlink)
                    m_options.onTaken(job->name);
                // Raised under the same lock that lowered m_readyCount, so WaitIdle cannot find
                // the queue idle between the two.
                ++m_running;
                lock.unlock();
                m_changed.notify_all();  // room in the queue
                Run(job);
                lock.lock();
                --m_running;
                m_changed.notify_all();  // a file is written, or the writers are idle
                continue;
            }
            // Each hold renews m_lastHeld: with a quiet time of 200 ms, holds at 0 and 150 ms are
            // released together from 350 ms on.
            if (m_heldCount > 0 && (m_stopping || std::chrono::steady_clock::now() >= m_lastHeld + m_options.quiet)) {
                ReleaseHeldLocked();
                continue;
            }
            // Reached only with the ready queue empty and no clear under way, so a stopping writer
            // finishes the queued jobs first.
            if (m_stopping && m_heldCount == 0)
                return;
        }
        // A paused writer waits without a deadline, since one already past would make this loop
        // spin. After waking, the loop checks everything afresh.
        if (m_paused == 0 && m_heldCount > 0)
            m_changed.wait_until(lock, m_lastHeld + m_options.quiet);
        else
            m_changed.wait(lock);
    }
}

// Called without m_mutex, so slow file work does not block producers or cancels.
void WriteQueue::Run(const std::shared_ptr<FileWrite>& job)
{
    if (job->unlink) {
        m_folder.Unlink(job->name);
        {
            std::lock_guard lock(m_mutex);
            job->state = FileWrite::State::Done;
        }
        m_done(job, false);
        return;
    }
    if (m_options.beforeWrite)
        m_options.beforeWrite(job->name);
    const bool written = m_folder.Write(job->name, job->bytes.data(), job->bytes.size());
    if (!written && job->failed)
        job->failed->fetch_add(1, std::memory_order_relaxed);
    bool doomed = false;
    {
        // Reading Doomed and setting Done in one locked step leaves no gap: a cancel comes before
        // it and the file is deleted below, or after it and gets TooLate.
        std::lock_guard lock(m_mutex);
        doomed = job->state == FileWrite::State::Doomed;
        job->state = FileWrite::State::Done;
    }
    if (doomed && written)
        m_folder.Unlink(job->name);  // a purge deleted it while it was being written
    // A doomed file is still reported as written, though it was deleted again. The job counts as
    // running until this returns, so a callback that called BeginClear or WaitIdle would wait for
    // itself.
    m_done(job, written);
}
