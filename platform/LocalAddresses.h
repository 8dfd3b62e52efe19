// The machine's local IPv4 addresses, real networks first; the interface list, the engine and --list-interfaces share it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct LocalAddress {
    std::string interfaceName;  // as listed, an alias label such as "eth0:1" included
    int interfaceIndex = 0;     // kernel index of the interface that owns the address
    std::uint32_t address = 0;  // network byte order
    std::uint32_t netmask = 0;  // network byte order
    bool up = false;            // the interface is administratively up (IFF_UP)
    bool loopback = false;      // the interface is a loopback one (IFF_LOOPBACK)
};

// Every AF_INET entry of getifaddrs(), ordered by OrderLocalAddresses; empty when the query fails.
// A position in this list is a capture's interface index.
std::vector<LocalAddress> LocalIPv4Addresses();

// Orders addresses so that the first one is the machine's real network: interfaces that are up and
// not loopback first, then those that are down, loopback last; the kernel's order within each group.
void OrderLocalAddresses(std::vector<LocalAddress>& addresses);

// The position in addresses of a dotted IPv4 address, or else of the first address of the
// interface named so (its alias labels included); nothing when neither is found.
std::optional<int> FindLocalAddress(const std::vector<LocalAddress>& addresses, const std::string& addressOrName);

// The dotted form of an address in network byte order.
std::string DottedAddress(std::uint32_t address);
