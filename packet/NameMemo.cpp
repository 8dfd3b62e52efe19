// NameMemo: a round number per stamp, so dropping every entry costs one increment.
#include "packet/NameMemo.h"

void NameMemo::Renew(const Stamp& stamp)
{
    if (stamp == m_stamp)
        return;
    m_stamp = stamp;
    ++m_round;
}

void NameMemo::Store(std::uint32_t address, std::string_view shown, TimePoint validUntil)
{
    Entry& entry = m_entries[SlotOf(address)];
    entry.round = m_round;
    entry.address = address;
    entry.shown.assign(shown);
    entry.validUntil = validUntil;
}
