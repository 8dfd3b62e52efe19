// The information texts of the Interface and Traffic types pages, built from plain inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/AdapterList.h"
#include "platform/SocketInfo.h"

// Each byte "%.2X", joined by " - ".
std::string HardwareAddressText(const std::vector<std::uint8_t>& bytes);
// The adapter lines and the address blocks up to the entry whose address is chosen (the last such
// entry of all adapters); nothing when no entry has that address.
std::optional<std::string> AdapterInfoText(const std::vector<Adapter>& adapters, const std::string& chosen);
// "Version:\t\t2.2\r\n..." ending with "Vendor Info:\tNot Available".
std::string WinsockInfoText(const SocketInfo& info);
