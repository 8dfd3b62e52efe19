// NameMemo: a round number per stamp, so dropping every entry costs one increment.
#include "NameMemo.h"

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
    // FNV-1a: addresses are a few bytes long, and the low bits must differ for neighbours.
    std::uint32_t hash = 2166136261U;
    for (const char c : address) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619U;
    }
    return (hash ^ (hash >> 16)) % kSlots;
}
