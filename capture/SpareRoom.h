// Room of byte strings no longer needed, kept by size for the next ones, so that steady traffic needs no new memory.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Not thread-safe: the owner guards it.
class SpareRoom {
public:
    explicit SpareRoom(std::size_t maxRoom) : m_maxRoom(maxRoom) {}

    // A string holding bytes, in room given back earlier when some is large enough.
    std::string Copy(std::string_view bytes);
    // Keeps the string's room for later while the room kept stays within the limit.
    void GiveBack(std::string&& text);
    std::size_t Room() const { return m_room; }

private:
    static constexpr std::size_t kClasses = 38;  // 32 of 64-byte steps, then capacities up to 2^17 bytes
    std::array<std::vector<std::string>, kClasses> m_spare;  // by their capacity's class
    std::size_t m_maxRoom;
    std::size_t m_room = 0;
};
