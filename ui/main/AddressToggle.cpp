// Switching one address text between its dotted and its name form through the resolver.
#include "ui/main/AddressToggle.h"

#include <arpa/inet.h>

#include "platform/Resolver.h"

// Tells the two forms apart by parsing: text that inet_pton accepts as IPv4 goes to the reverse
// lookup, other text must pass IsValidHostName before the forward lookup, and both paths fall back
// to the unchanged input.
std::string ToggleAddress(const std::string& text, Resolver& resolver)
{
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) == 1) {
        const auto name = resolver.ReverseLookup(address.s_addr);
        return name && IsValidHostName(*name) ? *name : text;
    }
    if (!IsValidHostName(text))
        return text;
    const auto found = resolver.ForwardLookup(text);
    if (!found)
        return text;
    in_addr result{};
    result.s_addr = *found;
    char dotted[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &result, dotted, sizeof dotted) != nullptr ? std::string(dotted) : text;
}
