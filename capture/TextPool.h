// A pool of interned texts: each distinct text is stored once and named by a small id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Not thread-safe: its owner guards it. Ids stay valid until Clear.
class TextPool {
public:
    using Id = std::uint32_t;

    // The id of text, added when the pool does not hold it yet.
    Id Intern(std::string_view text);
    // What the id reads now (after any Redirect).
    std::string_view Text(Id id) const;
    // Every id that reads from reads to afterwards; a later Intern(from) gets a new id, so texts
    // stored after the call keep what they say.
    void Redirect(std::string_view from, std::string_view to);
    void Clear();

    std::size_t Count() const { return m_entries.size(); }
    std::size_t MemoryBytes() const;

private:
    struct Entry {
        std::uint64_t offset = 0;  // into m_arena
        std::uint32_t length = 0;
        Id target = 0;  // itself, or the id whose text this one reads since a Redirect
    };

    std::string_view OwnText(Id id) const;
    // The slot that holds text's id, if any.
    std::optional<std::size_t> FindSlot(std::string_view text) const;
    void InsertSlot(Id id);
    void Rehash(std::size_t slotCount);

    std::string m_arena;
    std::vector<Entry> m_entries;
    std::vector<Id> m_slots;  // open addressing with linear probing
    std::size_t m_usedSlots = 0;  // live ids plus deleted markers
};
