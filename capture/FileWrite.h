// One job of the temporary store's writers: a datagram's file to write, or a file to delete.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct FileWrite {
    enum class State { Pending, Writing, Doomed, Done, Cancelled };
    enum class Where { Nowhere, Held, Ready };

    std::string name;
    std::string bytes;   // the datagram's bytes; never changed once the job exists
    bool unlink = false; // deletes the file instead of writing it
    std::uint64_t epoch = 0;  // a deletion belongs to the clear epoch it was planned in
    // Counts this job's failed write (the engine's counter); may be null.
    std::shared_ptr<std::atomic<std::uint64_t>> failed;

    // Guarded by the write queue's mutex. Doomed: deleted by a purge while being written, so the
    // writer deletes it once written.
    State state = State::Pending;
    Where where = Where::Nowhere;
    // Guarded by the store's mutex: a purge deleted it while it was being written.
    bool purged = false;
};
