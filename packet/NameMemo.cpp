// NameMemo: a round number per stamp, so dropping every entry costs one increment.
#include "NameMemo.h"

#include <algorithm>
#include <cstring>
#include <functional>

void NameMemo::Renew(const Stamp& stamp)
{
    if (stamp == m_stamp)
        return;
    m_stamp = stamp;
    ++m_round;
}

void NameMemo::Store(std::string_view address, std::string_view shown, TimePoint validUntil)
{
    Entry& entry = m_entries[SlotOf(address)];
    entry.round = m_round;
    entry.address.assign(address);
    entry.shown.assign(shown);
    entry.validUntil = validUntil;
}

std::size_t NameMemo::SlotOf(std::string_view address)
{
    // A dotted address fits in 16 bytes: two word loads and multiplies instead of a byte loop.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    const std::size_t size = address.size();
    std::memcpy(&low, address.data(), std::min<std::size_t>(size, 8));
    if (size > 8)
        std::memcpy(&high, address.data() + 8, std::min<std::size_t>(size - 8, 8));
    std::uint64_t hash = (low * 0x9E3779B97F4A7C15ULL) ^ (high * 0xC2B2AE3D27D4EB4FULL) ^ size;
    if (size > 16)
        hash ^= std::hash<std::string_view>{}(address.substr(16));
    // Multiplying carries every byte's bits upwards only, so the slot comes from the top bits,
    // after one more mix that brings the last bytes' bits into all of them.
    hash = (hash ^ (hash >> 29)) * 0xBF58476D1CE4E5B9ULL;
    static_assert(kSlots == 1024);
    return static_cast<std::size_t>(hash >> 54);
}
