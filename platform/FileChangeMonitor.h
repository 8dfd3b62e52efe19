// Tells caches when a file changed on disk: inotify on the files' folders, polled without blocking.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Every file that a cache depends on has a generation number that changes whenever the file may
// have changed: an inotify event in its folder, a write by this process (Touch), a folder that was
// removed, renamed or replaced, or an overflowed event queue. A file whose folder cannot be
// watched, or that is a symlink, gets a new generation at every call, so no cache trusts it.
class FileChangeMonitor {
public:
    static FileChangeMonitor& Shared();

    FileChangeMonitor();
    ~FileChangeMonitor();
    FileChangeMonitor(const FileChangeMonitor&) = delete;
    FileChangeMonitor& operator=(const FileChangeMonitor&) = delete;

    // The current generation of path; starts watching its folder on first use. Reads pending
    // events first, unless the calling thread is inside a Batch.
    std::uint64_t Generation(const std::string& path);
    // Reads every pending event now.
    void Poll();

    // A path whose generation one thread reads very often (for every datagram). Once resolved, a
    // read inside a Batch is two atomic loads while the path's folders stay watched: no lock, no
    // hashing of the path. Outside a Batch, or when the file cannot be trusted, it is read as
    // Generation(path) is. Not shared between threads without the caller's own lock.
    class Registration {
    public:
        explicit Registration(std::string path) : m_path(std::move(path)) {}
        const std::string& Path() const { return m_path; }

    private:
        friend class FileChangeMonitor;
        std::string m_path;
        const FileChangeMonitor* m_monitor = nullptr;  // the monitor that resolved m_generation
        const std::atomic<std::uint64_t>* m_generation = nullptr;
        std::uint64_t m_watchEpoch = 0;
    };
    // The current generation of registration's path, with the same rules as Generation(path).
    std::uint64_t Generation(Registration& registration);

    // Reads pending events once, then lets the calling thread use generations without reading
    // events again until the batch ends: the receive thread opens one per datagram, so a change
    // made on disk is seen by the next datagram at the cost of one read.
    class Batch {
    public:
        explicit Batch(FileChangeMonitor& monitor);
        // Reads pending events only when poll is set: the receive thread skips the read for a
        // datagram whose bytes came in one read with the previous one, so every datagram is judged
        // by the files as they were when its bytes were read.
        Batch(FileChangeMonitor& monitor, bool poll);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };
    // This process changed path: its generation moves on at once.
    void Touch(const std::string& path);

    // "./a//b/" -> "a/b": one spelling per path, so one watch and one generation per file.
    static std::string Normalize(const std::string& path);
    static std::string FolderOf(const std::string& path);

private:
    bool EnsureWatched(const std::string& folder);
    void ForgetFolder(const std::string& folder);
    void BumpFolder(const std::string& folder);
    void PollLocked();
    // Generation(path) under the lock; entry is set when the result may be reused through
    // m_resolved's rules (its folders are watched), else left null.
    std::uint64_t GenerationLocked(const std::string& rawPath, const std::atomic<std::uint64_t>*& entry);
    std::uint64_t NextGeneration() { return ++m_counter; }

    std::mutex m_mutex;
    int m_fd = -1;
    std::uint64_t m_counter = 0;
    std::unordered_map<std::string, int> m_folders;                   // watched folder -> watch
    std::unordered_map<int, std::vector<std::string>> m_watchFolders;  // watch -> folders
    // file -> generation; read without the lock through Registration, so atomic.
    std::unordered_map<std::string, std::atomic<std::uint64_t>> m_files;
    // Paths as callers spell them -> their entry in m_files (entries are never erased, so the
    // pointer stays valid), usable while no watch was dropped since (m_watchEpoch unchanged).
    struct Resolved {
        std::atomic<std::uint64_t>* generation;
        std::uint64_t watchEpoch;
    };
    std::unordered_map<std::string, Resolved> m_resolved;
    // Moves on whenever a watch is dropped; written under the lock, read without it by Registration.
    std::atomic<std::uint64_t> m_watchEpoch = 0;
};
