// Lists the local IPv4 addresses through getifaddrs() and puts the real networks first.
#include "platform/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace {

// The kernel index of an interface; an alias label ("eth0:1") names its base interface.
int InterfaceIndexOf(const std::string& name)
{
    // Zero means the name was not found; only then is the part before a colon tried, and the
    // result stays 0 when that fails too.
    unsigned index = ::if_nametoindex(name.c_str());
    if (index == 0) {
        const auto colon = name.find(':');
        if (colon != std::string::npos)
            index = ::if_nametoindex(name.substr(0, colon).c_str());
    }
    return static_cast<int>(index);
}

// Leaves the bytes in network order; a missing netmask becomes 0 here.
std::uint32_t AddressOf(const sockaddr* address)
{
    if (address == nullptr || address->sa_family != AF_INET)
        return 0;
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

// 0: up and not loopback; 1: down; 2: loopback.
int Group(const LocalAddress& local)
{
    // Tested before the up flag, so a loopback interface that is down still sorts last.
    if (local.loopback)
        return 2;
    return local.up ? 0 : 1;
}

}  // namespace

std::vector<LocalAddress> LocalIPv4Addresses()
{
    std::vector<LocalAddress> result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return result;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface is listed once per address, and an entry may carry no address at all.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        LocalAddress local;
        // Copied into a string, because the entry's text goes away with freeifaddrs.
        local.interfaceName = entry->ifa_name != nullptr ? entry->ifa_name : "";
        local.interfaceIndex = InterfaceIndexOf(local.interfaceName);
        local.address = AddressOf(entry->ifa_addr);
        local.netmask = AddressOf(entry->ifa_netmask);
        local.up = (entry->ifa_flags & IFF_UP) != 0;
        local.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        result.push_back(std::move(local));
    }
    ::freeifaddrs(list);
    OrderLocalAddresses(result);
    return result;
}

void OrderLocalAddresses(std::vector<LocalAddress>& addresses)
{
    // The sort must be stable to keep the kernel's order inside a group: lo, eth0 (down), wlan0,
    // eth1 becomes wlan0, eth1, eth0, lo.
    std::stable_sort(addresses.begin(), addresses.end(),
                     [](const LocalAddress& a, const LocalAddress& b) { return Group(a) < Group(b); });
}

std::optional<int> FindLocalAddress(const std::vector<LocalAddress>& addresses, const std::string& addressOrName)
{
    in_addr parsed{};
    // inet_pton takes only the full four-part form, so "10.1" is looked up as a name.
    const bool dotted = ::inet_pton(AF_INET, addressOrName.c_str(), &parsed) == 1;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (dotted && addresses[i].address == parsed.s_addr)
            return static_cast<int>(i);
    }
    // A well-formed address that is not listed ends the search; it is not retried as a name.
    if (dotted)
        return std::nullopt;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::string& name = addresses[i].interfaceName;
        // The appended colon lets "eth0" match "eth0:1" but not "eth01".
        if (name == addressOrName || name.rfind(addressOrName + ":", 0) == 0)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

std::string DottedAddress(std::uint32_t address)
{
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &value, text, sizeof text) == nullptr)
        return {};
    return text;
}
