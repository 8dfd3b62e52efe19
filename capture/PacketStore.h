// The temporary packet store: one raw file per stored datagram in a private folder, held back in memory until it is sure to be kept.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "capture/FileWrite.h"
#include "capture/PacketFolder.h"
#include "parser_api/Datagram.h"
#include "capture/PurgePlanner.h"
#include "capture/SpareRoom.h"
#include "capture/TempWriterOptions.h"
#include "capture/WriteQueue.h"

// A stored datagram's bytes with its capture time.
struct StoredDatagram {
    std::string bytes;
    std::timespec when{};
};

class DatagramRing;

class PacketStore {
public:
    // base is the user's temporary folder ($TMPDIR, else /tmp); the packet folder is base/~hv_tmp.
    PacketStore();
    explicit PacketStore(std::string base, TempWriterOptions options = {});
    // Writes what is still held or queued, then ends the writers. Every member is thread-safe.
    ~PacketStore();
    PacketStore(const PacketStore&) = delete;
    PacketStore& operator=(const PacketStore&) = delete;

    // The folder's path ending with "/", created private (0700) when missing; a planted path is
    // not used and a private mkdtemp folder takes its place. Empty when none could be made.
    std::string GetTempFolder();
    // Deletes every file in the folder. Held and queued writes are dropped and a write under way
    // is finished first, so no file stored before the clear appears after it.
    void ClearTempFolder();
    // Deletes files in the folder, oldest first (by modification time, then by name with the
    // leading row number compared as a number), until at least bytes are freed or none is left.
    // A file still held, queued or being written and the file queued last are never deleted.
    void PurgeTempFolder(std::uint64_t bytes);
    // The purge of the store step: deletes the store's files oldest first, never the file queued
    // last, until at least bytes are freed; files still held or queued are dropped without ever
    // being written, files on disk are deleted by the writers. The folder then holds what it
    // would hold had every file been written and every purge run at once.
    void QueuePurge(std::uint64_t bytes);
    // The same, sparing the file queued last only when spareNewest (a newer file waits elsewhere
    // otherwise); returns the bytes of the files it deleted.
    std::uint64_t QueuePurge(std::uint64_t bytes, bool spareNewest);
    // Removes the (empty) folder itself.
    void RemoveTempFolder();

    // "%s_%s" of number and time text with every '.', ':' and '/' replaced by '_'; the second
    // form writes the number itself.
    static std::string FileName(const std::string& numberText, const std::string& timeText);
    static std::string FileName(std::uint64_t number, std::string_view timeText);
    // Writes the datagram's bytes to the named file at once (an existing one is emptied first),
    // never following a symlink. Returns false when the file could not be written.
    // A datagram's capture time (when; else the time of the call) is kept to the nanosecond in
    // the store's own entry for the file (8 bytes), not in the file.
    bool StoreDatagram(const std::string& fileName, Datagram datagram,
                       std::optional<std::timespec> when = std::nullopt);
    // Stores a copy of the datagram's bytes as the newest file. With holdUpTo > 0 (the cap) the
    // bytes are kept in memory while a purge may still delete them: until more than holdUpTo
    // bytes are held, or no datagram came for the quiet time; otherwise they are queued for a
    // writer thread at once. Waits only while the queue is full, never drops a file. A write that
    // fails adds one to failed (when given). False only for a name that would leave the folder.
    // when is the capture time kept with the bytes, as StoreDatagram keeps it.
    bool QueueDatagram(const std::string& fileName, Datagram datagram,
                       std::shared_ptr<std::atomic<std::uint64_t>> failed = {}, std::uint64_t holdUpTo = 0,
                       std::optional<std::timespec> when = std::nullopt);
    // QueueDatagram for a name handed over; the copy of the bytes goes into room of files gone.
    // With clears given, a file whose row was numbered before a later clear is dropped (true).
    bool QueueBytes(std::string fileName, std::string_view bytes,
                    std::shared_ptr<std::atomic<std::uint64_t>> failed = {}, std::uint64_t holdUpTo = 0,
                    std::optional<std::timespec> when = std::nullopt, std::optional<std::uint64_t> clears = std::nullopt);
    // How often the folder was cleared so far.
    std::uint64_t Clears() const { return m_clears.load(); }
    // How much of a hold of holdUpTo bytes the store keeps in memory.
    std::uint64_t HoldLimit(std::uint64_t holdUpTo) const { return std::min(holdUpTo, m_options.holdBytes); }
    // While attached, the ring's files are read and cleared as the store's own.
    void AttachRing(DatagramRing* ring);
    void DetachRing(DatagramRing* ring);
    // The most bytes a read of a stored file gives.
    static constexpr std::size_t kMaxReadBytes = 65535;
    // The bytes of a stored file (at most kMaxReadBytes), or nothing when it does not exist. A file still
    // held, queued or being written is read from memory, without waiting.
    std::optional<std::string> ReadDatagram(const std::string& fileName);
    // The same bytes with the capture time they were stored with (for a file this store did not
    // store, its modification time).
    std::optional<StoredDatagram> ReadStoredDatagram(const std::string& fileName);
    // Writes every held file and waits until every queued write and deletion is done.
    void WaitIdle();
    // Files held, queued or being written now; callers waiting in QueueDatagram for room.
    std::size_t PendingWrites();
    std::size_t WaitingProducers();

    // The cap of "TempFileMaxSZ": its leading decimal number times 1,000,000 (clamped instead of
    // overflowing); 0 or less means no purging.
    static std::int64_t CapFromSetting(const std::string& text);

private:
    void Written(const std::shared_ptr<FileWrite>& job, bool written);
    // The file's bytes are no longer in memory: their room is kept for reuse. Under m_mutex.
    void LeaveMemory(FileWrite& file);
    // A file whose bytes are in memory by its name: listed, or left by a clear. Under m_mutex.
    std::shared_ptr<FileWrite> InMemory(std::string_view name) const;
    bool MayPurge(const std::string& name);
    std::optional<std::string> Read(const std::string& fileName, std::timespec* when);
    std::optional<StoredDatagram> ReadFromRings(const std::string& fileName);

    PacketFolder m_folder;
    TempWriterOptions m_options;
    std::mutex m_clearing;  // one clear at a time
    std::atomic<std::uint64_t> m_clears{0};  // counted as a clear starts
    std::mutex m_ringMutex;  // guards m_rings; taken before a ring's own lock, never after
    std::vector<DatagramRing*> m_rings;
    // Guards the planner, the files' store-side fields, the maps below and the newest name.
    std::mutex m_mutex;
    // Every file of the store, on disk or not yet; a listed file's entry tells whether its bytes
    // are still in memory.
    PurgePlanner m_planner;
    // Writes a clear found under way: read from memory until their writers are done. Keys view
    // the jobs' names.
    std::unordered_map<std::string_view, std::shared_ptr<FileWrite>> m_leftByClear;
    // Files a purge deleted whose deletion is still queued, or that were being written: reads
    // find nothing already. Keys view the jobs' names.
    std::unordered_map<std::string_view, std::shared_ptr<FileWrite>> m_deleting;
    std::size_t m_inMemory = 0;  // files whose bytes are in memory
    SpareRoom m_spareRoom;  // room of bytes no longer needed, for the next files
    std::string m_newest;  // the file queued last: the newest row's
    std::unique_ptr<WriteQueue> m_queue;  // ended first: its writers use everything above
};
