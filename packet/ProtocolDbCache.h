// The system protocol database's answers per protocol number, asked again after /etc/protocols changes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/Resolver.h"

class FileChangeMonitor;

class ProtocolDbCache {
public:
    ProtocolDbCache(Resolver& resolver, FileChangeMonitor& monitor);

    // The database entry of number (0 to 255), or null when the database does not know it.
    const ProtocolDbEntry* Lookup(int number);

private:
    Resolver& m_resolver;
    FileChangeMonitor& m_monitor;
    std::uint64_t m_generation = 0;
    // Outer optional: asked since the last change; inner: the answer.
    std::array<std::optional<std::optional<ProtocolDbEntry>>, 256> m_entries;
};
