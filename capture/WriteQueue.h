// The temporary store's write queue: datagrams held in memory for a while, then written and deleted by a few writer threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/FileWrite.h"
#include "capture/TempWriterOptions.h"

class PacketFolder;

class WriteQueue {
public:
    // Runs on a writer thread after each job, written telling whether a file was written.
    using Done = std::function<void(const std::shared_ptr<FileWrite>& job, bool written)>;
    enum class Cancel { Cancelled, AfterWrite, TooLate };

    WriteQueue(PacketFolder& folder, TempWriterOptions options, Done done);
    // Writes what is still held or queued, then ends the writers.
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // Hands a job to the writers. A write with holdUpTo > 0 is held in memory until more than
    // holdUpTo bytes are held (the oldest go first), no write was held for the quiet time, or
    // ReleaseHeld. Otherwise the job is queued at once (a write after the held ones, which it
    // releases; a deletion leaves them held); then the caller waits while the ready jobs
    // are at their limit. A job cancelled before it gets here, or a deletion of an earlier clear
    // epoch, is dropped.
    void Push(std::shared_ptr<FileWrite> job, std::uint64_t holdUpTo);
    // A write not started yet is dropped (Cancelled); one under way is deleted once written
    // (AfterWrite) unless onlyPending; a finished one is left (TooLate).
    Cancel CancelWrite(const std::shared_ptr<FileWrite>& job, bool onlyPending = false);
    // CancelWrite for each job, under one lock: results[i] is jobs[i]'s.
    void CancelWrites(const std::vector<std::shared_ptr<FileWrite>>& jobs, std::vector<Cancel>& results);
    std::uint64_t Epoch();
    // Starts a new clear epoch: every job not started is dropped, the writers take nothing new
    // until EndClear, and it returns once no job is under way. Not with the store's lock held.
    void BeginClear();
    void EndClear();
    void ReleaseHeld();
    // Releases what is held and waits until nothing is queued or under way.
    void WaitIdle();
    std::size_t WaitingProducers();

private:
    void WriterLoop();
    void ReleaseHeldLocked();
    void MoveToReadyLocked(const std::shared_ptr<FileWrite>& job);
    Cancel CancelLocked(FileWrite& job, bool onlyPending);
    void Run(const std::shared_ptr<FileWrite>& job);

    PacketFolder& m_folder;
    TempWriterOptions m_options;
    Done m_done;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<FileWrite>> m_held;   // oldest first; cancelled ones are skipped
    std::deque<std::shared_ptr<FileWrite>> m_ready;  // in order; cancelled ones are skipped
    std::size_t m_heldCount = 0, m_readyCount = 0;   // jobs not cancelled
    std::uint64_t m_heldBytes = 0, m_readyBytes = 0;
    std::chrono::steady_clock::time_point m_lastHeld;
    std::uint64_t m_epoch = 0;
    std::size_t m_running = 0;
    std::size_t m_waiting = 0;  // producers waiting for room
    std::size_t m_paused = 0;   // clears under way
    bool m_stopping = false;
    std::vector<std::thread> m_writers;
};
