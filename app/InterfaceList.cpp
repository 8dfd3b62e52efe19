// Formats the address list for --list-interfaces and resolves --interface against it.
#include "app/InterfaceList.h"

// Both functions work on the same address list: one renders it as text, the other turns the user's
// choice into an interface index.
std::string InterfaceListText(const std::vector<LocalAddress>& addresses)
{
    std::string text;
    for (const LocalAddress& local : addresses) {
        if (local.interfaceIndex <= 0)
            continue;  // no interface to capture on
        text += DottedAddress(local.address) + '\t' + local.interfaceName;
        // Loopback is tested first, so a loopback interface that is down is marked only as
        // loopback.
        if (local.loopback)
            text += "\tloopback";
        else if (!local.up)
            text += "\tdown";
        text += '\n';
    }
    return text;
}

bool ResolveInterfaceOption(CommandLine& options, const std::vector<LocalAddress>& addresses, std::string& error)
{
    // Without a choice the index keeps its earlier value, and that counts as success.
    if (options.interface.empty())
        return true;
    const std::optional<int> index = FindLocalAddress(addresses, options.interface);
    if (!index) {
        error = "no local IPv4 address or interface with an IPv4 address is named '" + options.interface +
                "' (see --list-interfaces)";
        return false;
    }
    options.interfaceIndex = *index;
    return true;
}
