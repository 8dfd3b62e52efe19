// Interned texts in one arena with an open-addressing index of ids; Redirect re-points ids in place.
#include "capture/TextPool.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <stdexcept>

namespace {

// Stores texts back to back in m_arena and finds them through m_slots, a hash table of ids whose
// entries say where each text lies. Intern looks a text up before adding it; Redirect takes an id
// out of the index, then links it to another id or gives it new bytes. Only ids that read their
// own text are indexed, so target links end at such an id and cannot form a loop.
constexpr TextPool::Id kEmpty = std::numeric_limits<TextPool::Id>::max();
constexpr TextPool::Id kDeleted = kEmpty - 1;

std::size_t HashOf(std::string_view text)
{
    return std::hash<std::string_view>{}(text);
}

}  // namespace

std::string_view TextPool::OwnText(Id id) const
{
    const Entry& entry = m_entries[id];
    return std::string_view(m_arena).substr(entry.offset, entry.length);
}

std::string_view TextPool::Text(Id id) const
{
    if (id >= m_entries.size())
        return {};
    while (m_entries[id].target != id)
        id = m_entries[id].target;
    return OwnText(id);
}

std::optional<std::size_t> TextPool::FindSlot(std::string_view text) const
{
    if (m_slots.empty())
        return std::nullopt;
    // The slot count is a power of two, so masking acts as a modulo: with 16 slots, slot 15 is
    // followed by slot 0.
    std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = HashOf(text) & mask;; i = (i + 1) & mask) {
        Id id = m_slots[i];
        if (id == kEmpty)
            return std::nullopt;
        if (id != kDeleted && OwnText(id) == text)
            return i;
    }
}

void TextPool::InsertSlot(Id id)
{
    // Keep at most half the slots used so that probes stay short and an empty slot always exists.
    if ((m_usedSlots + 1) * 2 > m_slots.size())
        Rehash(std::max<std::size_t>(16, std::bit_ceil((m_usedSlots + 1) * 4)));
    std::size_t mask = m_slots.size() - 1;
    std::size_t i = HashOf(OwnText(id)) & mask;
    // Callers have already found the text absent, so the first deleted slot can be reused without
    // probing further.
    while (m_slots[i] != kEmpty && m_slots[i] != kDeleted)
        i = (i + 1) & mask;
    if (m_slots[i] == kEmpty)
        ++m_usedSlots;
    m_slots[i] = id;
}

void TextPool::Rehash(std::size_t slotCount)
{
    std::vector<Id> old;
    old.swap(m_slots);
    m_slots.assign(slotCount, kEmpty);
    // Deleted markers are not carried over, so the count restarts with live ids alone.
    m_usedSlots = 0;
    std::size_t mask = slotCount - 1;
    for (Id id : old) {
        if (id == kEmpty || id == kDeleted)
            continue;
        std::size_t i = HashOf(OwnText(id)) & mask;
        while (m_slots[i] != kEmpty)
            i = (i + 1) & mask;
        m_slots[i] = id;
        ++m_usedSlots;
    }
}

TextPool::Id TextPool::Intern(std::string_view text)
{
    text = text.substr(0, std::numeric_limits<std::uint32_t>::max());
    if (auto slot = FindSlot(text))
        return m_slots[*slot];
    if (m_entries.size() >= kDeleted)
        throw std::length_error("text pool full");
    Id id = static_cast<Id>(m_entries.size());
    m_entries.push_back({m_arena.size(), static_cast<std::uint32_t>(text.size()), id});
    m_arena.append(text);
    InsertSlot(id);
    return id;
}

void TextPool::Redirect(std::string_view from, std::string_view to)
{
    to = to.substr(0, std::numeric_limits<std::uint32_t>::max());
    if (from == to)
        return;
    auto fromSlot = FindSlot(from);
    if (!fromSlot)
        return;
    Id moved = m_slots[*fromSlot];
    // Marked deleted, not empty: an empty slot would end the probe for texts stored beyond it.
    m_slots[*fromSlot] = kDeleted;
    if (auto toSlot = FindSlot(to)) {
        m_entries[moved].target = m_slots[*toSlot];
        return;
    }
    // The id keeps its number and gets new bytes, so ids already linked to it follow. The old
    // bytes stay in the arena until Clear.
    m_entries[moved].offset = m_arena.size();
    m_entries[moved].length = static_cast<std::uint32_t>(to.size());
    m_arena.append(to);
    InsertSlot(moved);
}

void TextPool::Clear()
{
    // Swapping with a temporary gives the memory back, which clear() need not do.
    std::string().swap(m_arena);
    std::vector<Entry>().swap(m_entries);
    std::vector<Id>().swap(m_slots);
    m_usedSlots = 0;
}

std::size_t TextPool::MemoryBytes() const
{
    return m_arena.capacity() + m_entries.capacity() * sizeof(Entry) + m_slots.capacity() * sizeof(Id);
}
