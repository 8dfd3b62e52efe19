// Which of the store's files a purge deletes, worked out from their names and sizes alone.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The store's files in the order they were stored, oldest first, whether written yet or still in
// memory. A purge takes them oldest first, so it is planned here before any file is touched.
class PurgePlanner {
public:
    // A file stored now: it becomes the newest. A name already known moves there with its new size.
    // when is its datagram's capture time, kept with the entry.
    void Add(const std::string& name, std::uint64_t size, const std::timespec& when = {});
    // Forgets a file (its write failed or it was deleted by other means). False when unknown.
    bool Remove(const std::string& name);
    void Clear();
    // Deletes files oldest first, passing over spare, until at least bytes are freed or no file is
    // left: returns their names, oldest first, and forgets them. Asking for 0 bytes deletes nothing.
    std::vector<std::string> Purge(std::uint64_t bytes, const std::string& spare);

    bool Contains(const std::string& name) const { return m_index.count(name) != 0; }
    // The capture time a listed file was added with.
    std::optional<std::timespec> Time(const std::string& name) const;
    std::size_t Files() const { return m_index.size(); }
    std::uint64_t Bytes() const { return m_bytes; }

private:
    struct File {
        std::string name;
        std::uint64_t size = 0;
        std::int64_t nanoseconds = 0;  // the capture time since the epoch: 8 bytes, good until 2262
        bool stored = true;  // false once removed; the entry goes when it reaches the front
    };
    void DropRemovedAtFront();

    std::deque<File> m_files;  // oldest first; position = sequence number - m_first
    std::uint64_t m_first = 0;  // sequence number of m_files.front()
    // Keys view the names in m_files, which stay in place while they are listed.
    std::unordered_map<std::string_view, std::uint64_t> m_index;
    std::uint64_t m_bytes = 0;
};
