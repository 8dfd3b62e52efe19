// Builds the adapter list from getifaddrs(): link-layer entries give the adapters, the address list their addresses.
#include "platform/AdapterList.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

#include <algorithm>

#include "platform/LocalAddresses.h"

namespace {

// Makes one adapter of each link-layer entry, then hands the IPv4 addresses out to the adapters by
// kernel interface index. The adapters must be complete before the second pass, since an address
// whose index matches none of them is left out. Dotted() turns addresses and masks, held in
// network byte order, into text.
std::string Dotted(std::uint32_t address)
{
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &value, text, sizeof text) != nullptr ? text : "";
}

}  // namespace

std::optional<std::vector<Adapter>> ListAdapters()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::vector<Adapter> adapters;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An entry can come without an address, so the pointer is tested before the family is
        // read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || entry->ifa_name == nullptr)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        Adapter adapter;
        adapter.description = entry->ifa_name;
        adapter.index = static_cast<int>(::if_nametoindex(entry->ifa_name));
        const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
        adapter.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
        adapters.push_back(std::move(adapter));
    }
    ::freeifaddrs(list);

    const std::vector<LocalAddress> addresses = LocalIPv4Addresses();
    for (std::size_t position = 0; position < addresses.size(); ++position) {
        const LocalAddress& local = addresses[position];
        for (Adapter& adapter : adapters) {
            if (adapter.index != local.interfaceIndex)
                continue;
            // The context counts through the whole address list: an adapter whose first address is
            // third in that list gets 2.
            adapter.addresses.push_back({Dotted(local.address), Dotted(local.netmask), static_cast<int>(position)});
            break;
        }
    }
    return adapters;
}
