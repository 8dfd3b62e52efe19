// The rows' datagrams the listing thread holds before the temporary store gets them: one ring of bytes, oldest first.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct StoredDatagram;
class PacketStore;

// A capture with a cap purges the oldest files every cap's worth of bytes, so nearly every file
// is deleted before it would be written. The ring keeps those files as bytes in one buffer, with
// no entry in the store, until they are purged here or handed on: the oldest, to be written, while
// the ring holds more than the store would; all of them when the capture waits for traffic or
// ends. Every file in the ring is newer than every file in the store. Reads and clears come
// through the store from any thread; everything else is called by the listing thread alone.
class DatagramRing {
public:
    // store (not owned, outlives the ring) reads and clears the ring's files as its own while the
    // ring is attached to it; failed counts failed writes of the files handed on.
    DatagramRing(PacketStore& store, std::shared_ptr<std::atomic<std::uint64_t>> failed);
    // Hands every file on (as held), then detaches the ring from the store.
    ~DatagramRing();
    DatagramRing(const DatagramRing&) = delete;
    DatagramRing& operator=(const DatagramRing&) = delete;

    // The file of row number with its time text becomes the newest; clears is the store's clear
    // count when the row was numbered: a file numbered before a clear is dropped. holdUpTo is how
    // much the store may hold for the cap.
    void Add(std::uint64_t number, std::string_view timeText, std::string_view bytes, const std::timespec& when,
             std::uint64_t clears, std::uint64_t holdUpTo);
    // Hands the oldest files on to be written while the ring has more than the store would hold.
    void Trim();
    // The purge of the store step, over the store's files and then the ring's: deletes files
    // oldest first until at least bytes are freed, never the newest file.
    void Purge(std::uint64_t bytes);
    // Hands every file on to the store, held there as the last Add allowed.
    void HandOver() { HandOver(m_holdUpTo); }

    // The file of that name while it is here (for the store's reads).
    std::optional<StoredDatagram> Read(std::string_view fileName) const;
    // Drops every file (for the store's clear).
    void Clear();

    std::size_t Files() const;
    std::uint64_t Bytes() const;

private:
    struct Entry {
        std::uint64_t number = 0;
        std::uint64_t clears = 0;
        std::size_t offset = 0;     // the time text, then the bytes, in m_buffer
        std::uint32_t timeSize = 0;
        std::uint32_t size = 0;
        std::timespec when{};
    };
    // Where size bytes go in the buffer; grows it (keeping the files in order) when they do not fit.
    std::size_t Place(std::size_t size);
    // Hands the oldest file on; false when there is none. Not with m_mutex held.
    bool HandOverOldest(std::uint64_t holdUpTo);
    void HandOver(std::uint64_t holdUpTo);

    PacketStore& m_store;
    std::shared_ptr<std::atomic<std::uint64_t>> m_failed;
    mutable std::mutex m_mutex;  // guards what follows; never held while the store is called
    std::deque<Entry> m_entries;  // oldest first, numbers increasing
    std::vector<char> m_buffer;   // the files' time texts and bytes, in the order of m_entries, wrapping
    std::size_t m_end = 0;        // where the newest file's room ends
    std::uint64_t m_bytes = 0;    // the files' bytes
    std::uint64_t m_holdUpTo = 0; // the last Add's
};
