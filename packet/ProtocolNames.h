// The "Prt./Num." column: system protocol database, catalogue name or the built-in name table.
#pragma once

#include <array>
#include <cstddef>
#include <string>

class ProtocolStage;
class Resolver;
struct ProtocolDbEntry;

inline constexpr std::size_t kProtocolNameCount = 134;

// Names of the protocol numbers 0 to 133 (55 to 60 read "unknown").
extern const std::array<const char*, kProtocolNameCount> ProtocolNameTable;

// "name/number" for protocol number N: the system database's entry when useSystemDatabase is set
// and it knows N, else the catalogue's name from stage (none when stage is null), else the table
// for N up to 133, else "unknown/N".
std::string ProtocolColumnText(int number, bool useSystemDatabase, Resolver* resolver, ProtocolStage* stage);

// The same text when the system database's entry for N is already known: systemEntry is that entry,
// or null when the option is off or the database does not know N.
std::string ProtocolColumnText(int number, const ProtocolDbEntry* systemEntry, ProtocolStage* stage);
