// What --list-interfaces prints and how --interface finds its address.
#pragma once

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/LocalAddresses.h"

// One line per usable address, in the list's order: "ADDRESS<TAB>NAME", with "<TAB>down" or
// "<TAB>loopback" after interfaces that are down or loopback.
std::string InterfaceListText(const std::vector<LocalAddress>& addresses);

// Sets options.interfaceIndex from options.interface (an address or interface name); false with
// error set when no address of the list matches.
bool ResolveInterfaceOption(CommandLine& options, const std::vector<LocalAddress>& addresses, std::string& error);
