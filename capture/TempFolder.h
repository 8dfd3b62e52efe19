// The private temporary packet folder: one raw file per stored datagram, emptied, purged and read back.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ParserApi.h"

// How queued files are written: by a few writer threads fed from a bounded queue.
struct TempWriterOptions {
    std::size_t writers = 2;                   // writer threads (at least 1)
    std::size_t queueFiles = 8192;             // queued files at most before QueueDatagram waits
    std::size_t queueBytes = 16u << 20;        // queued bytes at most before QueueDatagram waits
    // Runs on the writer thread just before a queued file is written (tests hold writes with it).
    std::function<void(const std::string& fileName)> beforeWrite;
};

class TempFolder {
public:
    // base is the user's temporary folder ($TMPDIR, else /tmp); the packet folder is base/~hv_tmp.
    TempFolder();
    explicit TempFolder(std::string base, TempWriterOptions options = {});
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path ending with "/", created private (0700) when missing. A planted path that
    // is a symlink, no folder, not ours or open to others is not used: a private mkdtemp folder
    // takes its place. Empty when no private folder could be made. Every member is thread-safe.
    std::string GetTempFolder();
    // Deletes every file in the folder. Queued writes are cancelled and a write under way is
    // finished first, so no file queued before the clear appears after it.
    void ClearTempFolder();
    // Deletes files, oldest first (by modification time, then by name with the leading row number
    // compared as a number), until at least bytes are freed or none is left. A file whose write is
    // still queued or under way and the file queued last (the newest row's) are never deleted.
    void PurgeTempFolder(std::uint64_t bytes);
    // PurgeTempFolder run by a writer thread once the writes queued before it are done; writes
    // queued after it wait until it is done, so it never sees or deletes them.
    // Files already written (or being written) are older than every write still queued, so a purge
    // run at once would delete those first and then the queued files in queue order. The folder
    // keeps an estimate of the bytes of our files on disk that no queued purge is due to delete.
    // When that estimate is short of bytes and no earlier purge is still outstanding (so the
    // estimate is exact), queued writes are cancelled instead of written and then deleted: oldest
    // first, never the newest row's file, only as many as cover the shortfall. A cancelled write
    // counts as no failure, and reading its name finds nothing, just as after a write and a purge. The queued purge counts the cancelled bytes
    // as freed when it reaches the files queued after them, so it deletes what a purge run at once
    // would have deleted apart from the cancelled files.
    void QueuePurge(std::uint64_t bytes);
    // Removes the (empty) folder itself.
    void RemoveTempFolder();

    // "%s_%s" of number and time text with every '.', ':' and '/' replaced by '_'.
    static std::string FileName(const std::string& numberText, const std::string& timeText);
    // Writes the datagram's bytes to the named file (an existing one is emptied first), never
    // following a symlink. Returns false when the file could not be written.
    bool StoreDatagram(const std::string& fileName, const WSABUF& datagram);
    // Queues a copy of the datagram's bytes for a writer thread; waits only while the queue is full,
    // never drops a file. A write that fails adds one to failed (when given). False only for a name
    // that would leave the folder.
    bool QueueDatagram(const std::string& fileName, const WSABUF& datagram,
                       std::shared_ptr<std::atomic<std::uint64_t>> failed = {});
    // The bytes of a stored file (at most 65,535), or nothing when it does not exist. Waits for a
    // queued or running write of that name first.
    std::optional<std::string> ReadDatagram(const std::string& fileName);
    // Waits until every queued write and purge is done.
    void WaitIdle();
    // Files queued or being written now; callers waiting in QueueDatagram for room.
    std::size_t PendingWrites();
    std::size_t WaitingProducers();

    // The cap of "TempFileMaxSZ": its leading decimal number times 1,000,000 (clamped instead of
    // overflowing); 0 or less means no purging.
    static std::int64_t CapFromSetting(const std::string& text);

private:
    struct Job {
        std::string name;
        std::string bytes;
        std::shared_ptr<std::atomic<std::uint64_t>> failed;
        bool purge = false;
        std::uint64_t purgeBytes = 0;
        std::string spare;  // a purge spares the newest file of when it was asked for, too
        std::uint64_t cancelled = 0;   // bytes of the writes this purge cancelled when it was queued
        std::uint64_t expected = 0;    // bytes it was expected to free from files on disk
        std::unordered_set<std::string> later;  // writes queued before it after the cancelled ones
    };

    // Makes sure m_dirFd designates a usable private folder (re-created when it was removed).
    bool EnsureFolderLocked();
    void CloseFolderLocked();
    // Takes the folder lock shared with a usable folder, or returns an unlocked lock when there is none.
    std::shared_lock<std::shared_mutex> SharedFolder();
    bool WriteFile(int dirFd, const std::string& fileName, const char* data, std::size_t size);
    // Deletes files oldest first until bytes are freed; the cancelled bytes count as freed just
    // before the first file named in later. Returns the bytes of the files it deleted.
    std::uint64_t Purge(std::uint64_t bytes, const std::string& spare, std::uint64_t cancelled = 0,
                        const std::unordered_set<std::string>* later = nullptr);
    // With m_queueMutex held: cancels the queued writes a purge asked for now would delete.
    void PlanPurgeLocked(Job& purge);
    void DropPendingLocked(const std::string& name);
    void AddOnDiskLocked(std::uint64_t bytes);
    void TakeOnDiskLocked(std::uint64_t bytes);
    void Enqueue(Job job);
    void WriterLoop();
    void FinishJob(const Job& job);  // with m_queueMutex held
    // Whether a purge may delete the file: not queued, not being written, not the newest.
    bool MayPurge(const std::string& name, const std::string& spare);

    // Guards m_dirFd and m_folder: shared while files are written, read, listed or deleted.
    std::shared_mutex m_folderMutex;
    std::string m_base;
    std::string m_folder;  // resolved path ending with "/", empty until first use
    int m_dirFd = -1;

    TempWriterOptions m_options;
    std::mutex m_queueMutex;
    std::condition_variable m_changed;  // queue, pending names or clearing changed
    std::deque<Job> m_queue;
    std::size_t m_queuedBytes = 0;
    std::size_t m_running = 0;    // jobs taken by writers and not yet finished
    std::size_t m_waiting = 0;    // producers waiting for room
    bool m_clearing = false;      // writers take no job while a clear empties the folder
    bool m_stopping = false;
    bool m_purging = false;       // a writer runs a queued purge: no other job starts meanwhile
    // Bytes of our files on disk or being written that no queued purge is due to delete (estimate).
    // It dips below 0 while a purge that will free more than its share is outstanding.
    std::int64_t m_onDisk = 0;
    std::size_t m_purges = 0;     // queued purges not yet run to the end
    std::unordered_map<std::string, std::size_t> m_pending;  // queued or running writes per name
    std::string m_newest;         // the file queued last: the newest row's
    std::vector<std::thread> m_writers;
};
