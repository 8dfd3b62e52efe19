// ProtocolDbCache: one question per protocol number while the database file stays unchanged.
#include "packet/ProtocolDbCache.h"

#include "platform/FileChangeMonitor.h"

namespace {

// Lookup answers from one slot per number and asks the resolver only when that slot is empty; a
// new generation of the file empties every slot first.
constexpr const char* kProtocolDatabase = "/etc/protocols";

}  // namespace

ProtocolDbCache::ProtocolDbCache(Resolver& resolver, FileChangeMonitor& monitor)
    : m_resolver(resolver), m_monitor(monitor)
{
}

const ProtocolDbEntry* ProtocolDbCache::Lookup(int number)
{
    if (number < 0 || number >= static_cast<int>(m_entries.size()))
        return nullptr;
    const std::uint64_t generation = m_monitor.Generation(kProtocolDatabase);
    if (generation != m_generation) {
        m_entries.fill(std::nullopt);
        m_generation = generation;
    }
    auto& slot = m_entries[static_cast<std::size_t>(number)];
    if (!slot)
        slot = m_resolver.ProtocolByNumber(number);
    // Points into m_entries, so a later Lookup that sees a new generation invalidates it.
    return *slot ? &**slot : nullptr;
}
