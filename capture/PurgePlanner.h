// Which of the store's files a purge deletes, worked out from their names and sizes alone.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "capture/FileWrite.h"

// The store's files in the order they were stored, oldest first, whether written yet or still in
// memory. A purge takes them oldest first, so it is planned here before any file is touched.
// Names of the form "<number>_..." stored in increasing number order (the rows' files) are found
// by their number, without hashing; any other name is kept in a hash index.
class PurgePlanner {
public:
    using FilePtr = std::shared_ptr<FileWrite>;

    // A file stored now: it becomes the newest. A name already known moves there with its new size.
    // when is its datagram's capture time, kept with the entry.
    void Add(const std::string& name, std::uint64_t size, const std::timespec& when = {});
    // The same for a file whose entry is given (its name set); the file's sequence is set.
    void Add(FilePtr file, std::uint64_t size, const std::timespec& when = {});
    // Forgets a file (its write failed or it was deleted by other means). False when unknown.
    bool Remove(const std::string& name);
    void Clear();
    // Deletes files oldest first, passing over spare, until at least bytes are freed or no file is
    // left: returns their names, oldest first, and forgets them. Asking for 0 bytes deletes nothing.
    std::vector<std::string> Purge(std::uint64_t bytes, const std::string& spare);
    // The same, returning the files' entries; freed (when given) is set to their bytes.
    std::vector<FilePtr> PurgeFiles(std::uint64_t bytes, const std::string& spare, std::uint64_t* freed = nullptr);

    bool Contains(const std::string& name) const { return Find(name) != nullptr; }
    // The entry of a listed file, or null.
    const FilePtr* Find(std::string_view name) const;
    // False when name cannot be listed: its number is above every number listed (no lookup).
    bool MayList(std::string_view name) const;
    // The entry listed at a sequence when it is still file, or null.
    bool IsListed(const FileWrite& file) const;
    // Forgets the file at its sequence when it is still listed there.
    void Remove(const FileWrite& file);
    // Calls visit(entry) for every listed file, oldest first.
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (const File& file : m_files)
            if (file.stored)
                visit(file.file);
    }
    // The capture time a listed file was added with.
    std::optional<std::timespec> Time(const std::string& name) const;
    std::size_t Files() const { return m_count; }
    std::uint64_t Bytes() const { return m_bytes; }

private:
    struct File {
        FilePtr file;
        std::uint64_t size = 0;
        std::int64_t nanoseconds = 0;  // the capture time since the epoch: 8 bytes, good until 2262
        bool stored = true;  // false once removed; the entry goes when it reaches the front
        bool hashed = false;  // listed in m_others rather than in m_numbered
    };
    // Where the file of that name is listed in m_files, or the file itself.
    std::optional<std::size_t> FindIndex(std::string_view name) const;
    const File* FindFile(std::string_view name) const;
    void Forget(File& file);
    void DropRemovedAtFront();

    std::deque<File> m_files;  // oldest first; position = sequence number - m_first
    std::uint64_t m_first = 0;  // sequence number of m_files.front()
    // (number, sequence) of files named "<number>_...", numbers increasing; entries of files
    // forgotten since stay until they reach the front.
    std::deque<std::pair<std::uint64_t, std::uint64_t>> m_numbered;
    std::optional<std::uint64_t> m_lastNumber;  // the highest number in m_numbered since it was last empty
    std::unordered_map<std::string, std::uint64_t> m_others;  // every other name's sequence
    std::size_t m_count = 0;
    std::uint64_t m_bytes = 0;
};
