// The system resolver (getnameinfo, getaddrinfo, getprotobynumber_r) and the host-name check.
#include "platform/Resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

// Answers name, address and protocol questions through blocking C library calls, turning a failure
// or a missing answer into an empty optional. The lookups keep no state between calls, and
// addresses stay in network byte order in both directions. The host-name check is separate:
// ForwardLookup does not call it.
std::optional<std::string> SystemResolver::ReverseLookup(std::uint32_t addressNetworkOrder)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = addressNetworkOrder;
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes an address without a name fail instead of coming back as dotted text.
    const int rc = ::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host,
                                 nullptr, 0, NI_NAMEREQD);
    if (rc != 0 || host[0] == '\0')
        return std::nullopt;
    return std::string(host);
}

std::optional<std::uint32_t> SystemResolver::ForwardLookup(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address rather than one per socket type
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr)
        return std::nullopt;
    std::optional<std::uint32_t> result;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
            result = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
            // Leaves the loop rather than returning, so the list is still freed.
            break;
        }
    }
    ::freeaddrinfo(list);
    return result;
}

std::optional<ProtocolDbEntry> SystemResolver::ProtocolByNumber(int number)
{
    std::vector<char> buffer(1024);
    for (;;) {
        protoent entry{};
        protoent* found = nullptr;
        const int rc = ::getprotobynumber_r(number, &entry, buffer.data(), buffer.size(), &found);
        // The buffer doubles from 1024 bytes up to 1 MiB; ERANGE at that size falls through to the
        // empty result.
        if (rc == ERANGE && buffer.size() < (1U << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->p_name == nullptr)
            return std::nullopt;
        // The entry's text lies in the local buffer, so the name is copied into a string before
        // returning.
        return ProtocolDbEntry{found->p_name, found->p_proto};
    }
}

bool IsValidHostName(const std::string& name)
{
    if (name.empty() || name.size() > 253)
        return false;
    for (const char c : name) {
        // Explicit ASCII ranges keep the result independent of the locale and reject the bytes of
        // non-ASCII letters.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_' && c != '.')
            return false;
    }
    return true;
}
