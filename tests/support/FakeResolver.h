// A Resolver with canned answers that counts every question, for tests that must not use the network.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <arpa/inet.h>

#include "platform/Resolver.h"

// Serves lookups from three in-memory tables that a test fills through the Add methods. Addresses
// pass through ToAddress on the way in, so the tables hold them in network byte order, the form in
// which lookups take and return them. A lookup raises its counter before it searches, so a miss,
// which gives nullopt, counts too. Nothing locks, so calls from several threads need their own
// ordering.
class FakeResolver : public Resolver {
public:
    // Answers reverse lookups of the dotted address with name.
    void AddName(const std::string& dotted, const std::string& name) { m_names[ToAddress(dotted)] = name; }
    void AddAddress(const std::string& name, const std::string& dotted) { m_addresses[name] = ToAddress(dotted); }
    // The key and the stated number are kept apart: AddProtocol(6, "x", 17) makes a question for 6
    // return an entry built with 17.
    void AddProtocol(int number, const std::string& name, int statedNumber)
    {
        m_protocols[number] = ProtocolDbEntry{name, statedNumber};
    }

    std::optional<std::string> ReverseLookup(std::uint32_t addressNetworkOrder) override
    {
        ++reverseCalls;
        auto it = m_names.find(addressNetworkOrder);
        return it == m_names.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<std::uint32_t> ForwardLookup(const std::string& name) override
    {
        ++forwardCalls;
        auto it = m_addresses.find(name);
        return it == m_addresses.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
    }
    std::optional<ProtocolDbEntry> ProtocolByNumber(int number) override
    {
        ++protocolCalls;
        auto it = m_protocols.find(number);
        return it == m_protocols.end() ? std::nullopt : std::optional<ProtocolDbEntry>(it->second);
    }

    int reverseCalls = 0;
    int forwardCalls = 0;
    int protocolCalls = 0;

private:
    static std::uint32_t ToAddress(const std::string& dotted)
    {
        in_addr address{};
        ::inet_pton(AF_INET, dotted.c_str(), &address);
        return address.s_addr;
    }

    std::map<std::uint32_t, std::string> m_names;
    std::map<std::string, std::uint32_t> m_addresses;
    std::map<int, ProtocolDbEntry> m_protocols;
};
