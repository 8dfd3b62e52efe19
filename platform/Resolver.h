// Name and protocol lookups through the system, behind an interface that tests replace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct ProtocolDbEntry {
    std::string name;  // official name
    int number = 0;    // protocol number as the database states it
};

class Resolver {
public:
    virtual ~Resolver() = default;
    // Reverse lookup of an IPv4 address in network byte order: the official host name, or nothing.
    virtual std::optional<std::string> ReverseLookup(std::uint32_t addressNetworkOrder) = 0;
    // Forward lookup of a host name: its first IPv4 address in network byte order, or nothing.
    virtual std::optional<std::uint32_t> ForwardLookup(const std::string& name) = 0;
    // The system protocol database entry of a protocol number, or nothing.
    virtual std::optional<ProtocolDbEntry> ProtocolByNumber(int number) = 0;
};

// The resolver of the machine: getnameinfo(NI_NAMEREQD), getaddrinfo(AF_INET), getprotobynumber_r.
class SystemResolver : public Resolver {
public:
    std::optional<std::string> ReverseLookup(std::uint32_t addressNetworkOrder) override;
    std::optional<std::uint32_t> ForwardLookup(const std::string& name) override;
    std::optional<ProtocolDbEntry> ProtocolByNumber(int number) override;
};

// True for a valid host name: letters, digits, '-', '_' and dots, 1 to 253 characters.
bool IsValidHostName(const std::string& name);
