// Lists the local IPv4 addresses through getifaddrs().
#include "LocalAddresses.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

// The kernel index of an interface; an alias label ("eth0:1") names its base interface.
int InterfaceIndexOf(const std::string& name)
{
    unsigned index = ::if_nametoindex(name.c_str());
    if (index == 0) {
        const auto colon = name.find(':');
        if (colon != std::string::npos)
            index = ::if_nametoindex(name.substr(0, colon).c_str());
    }
    return static_cast<int>(index);
}

std::uint32_t AddressOf(const sockaddr* address)
{
    if (address == nullptr || address->sa_family != AF_INET)
        return 0;
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

}  // namespace

std::vector<LocalAddress> LocalIPv4Addresses()
{
    std::vector<LocalAddress> result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return result;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        LocalAddress local;
        local.interfaceName = entry->ifa_name != nullptr ? entry->ifa_name : "";
        local.interfaceIndex = InterfaceIndexOf(local.interfaceName);
        local.address = AddressOf(entry->ifa_addr);
        local.netmask = AddressOf(entry->ifa_netmask);
        result.push_back(std::move(local));
    }
    ::freeifaddrs(list);
    return result;
}
