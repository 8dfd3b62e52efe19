// One file of the temporary store: its name, its bytes while they are in memory, and its write or deletion job.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct FileWrite {
    enum class State { Pending, Writing, Doomed, Done, Cancelled };
    enum class Where { Nowhere, Held, Ready };

    std::string name;
    // The datagram's bytes; never changed while a writer may use them. The store takes them back
    // for reuse once the job is cancelled or done.
    std::string bytes;
    bool unlink = false; // deletes the file instead of writing it
    std::uint64_t epoch = 0;  // a deletion belongs to the clear epoch it was planned in
    // Counts this job's failed write (the engine's counter); may be null.
    std::shared_ptr<std::atomic<std::uint64_t>> failed;

    // Guarded by the write queue's mutex. Doomed: deleted by a purge while being written, so the
    // writer deletes it once written.
    State state = State::Pending;
    Where where = Where::Nowhere;
    // Guarded by the store's mutex: its bytes are held, queued or being written.
    bool inMemory = false;
    // Guarded by the store's mutex: a purge deleted it while it was being written.
    bool purged = false;
    // Guarded by the store's mutex: its place in the store's file list.
    std::uint64_t sequence = 0;
};
