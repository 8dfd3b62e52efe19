// How the temporary store's files are written: by a few writer threads, held back for a while first.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct TempWriterOptions {
    std::size_t writers = 2;             // writer threads (at least 1)
    std::size_t queueFiles = 8192;       // files ready to write at most before a producer waits
    std::size_t queueBytes = 16u << 20;  // bytes ready to write at most before a producer waits
    // Held datagrams are written once the store has held none new for this long.
    std::chrono::milliseconds quiet{50};
    // Datagrams held in memory at most, whatever the cap (bytes); the oldest are written beyond it.
    std::uint64_t holdBytes = 32u << 20;
    // Runs on the writer thread just before a file is written (tests hold writes with it).
    std::function<void(const std::string& fileName)> beforeWrite;
    // Runs under the queue's lock at the moment a writer takes a file to write, so tests can tell
    // which purges came before it; it must neither block nor call the store.
    std::function<void(const std::string& fileName)> onTaken;
};
