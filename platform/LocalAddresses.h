// The machine's local IPv4 addresses in the order the system lists them; the interface list and the engine share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LocalAddress {
    std::string interfaceName;  // as listed, an alias label such as "eth0:1" included
    int interfaceIndex = 0;     // kernel index of the interface that owns the address
    std::uint32_t address = 0;  // network byte order
    std::uint32_t netmask = 0;  // network byte order
};

// Every AF_INET entry of getifaddrs(), in the order returned; empty when the query fails.
std::vector<LocalAddress> LocalIPv4Addresses();
