// Resolve's switch of an address column between dotted address and host name.
#pragma once

#include <string>

class Resolver;

// A dotted IPv4 address becomes its host name (reverse lookup), a host name its first address
// (forward lookup). A failed lookup, or a name that is not a valid host name, keeps the text.
std::string ToggleAddress(const std::string& text, Resolver& resolver);
