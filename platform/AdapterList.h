// The network adapters with their hardware addresses and IPv4 address entries, as the Interface page shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct AdapterAddress {
    std::string address;  // dotted
    std::string mask;     // dotted
    int context = 0;      // the address's position in LocalIPv4Addresses()
};

struct Adapter {
    std::vector<std::uint8_t> hardwareAddress;
    std::string description;  // the interface name
    int index = 0;            // kernel interface index
    std::vector<AdapterAddress> addresses;
};

// One adapter per interface that getifaddrs() lists with a link-layer entry, in that order, each
// with the IPv4 addresses of LocalIPv4Addresses() that belong to it (alias labels included);
// nothing when the query fails.
std::optional<std::vector<Adapter>> ListAdapters();
