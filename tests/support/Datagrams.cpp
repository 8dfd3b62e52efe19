// Fixture datagrams and frames built byte by byte.
#include "Datagrams.h"

#include <arpa/inet.h>

#include <stdexcept>

namespace {

void PutBig16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xff));
}

void PutAddress(std::string& out, const std::string& dotted)
{
    in_addr address{};
    if (::inet_pton(AF_INET, dotted.c_str(), &address) != 1)
        throw std::invalid_argument("not an address: " + dotted);
    out.append(reinterpret_cast<const char*>(&address.s_addr), 4);
}

}  // namespace

std::string MakeIpv4(std::uint8_t protocol, const std::string& source, const std::string& destination,
                     std::size_t totalLength)
{
    if (totalLength < 20 || totalLength > 65535)
        throw std::invalid_argument("an IPv4 datagram has 20 to 65,535 bytes");
    std::string out;
    out.push_back('\x45');
    out.push_back('\0');
    PutBig16(out, static_cast<std::uint16_t>(totalLength));
    PutBig16(out, 0x1234);  // identification
    PutBig16(out, 0);
    out.push_back('\x40');  // TTL
    out.push_back(static_cast<char>(protocol));
    PutBig16(out, 0);  // checksum, not checked by anything here
    PutAddress(out, source);
    PutAddress(out, destination);
    for (std::size_t i = 0; out.size() < totalLength; ++i)
        out.push_back(static_cast<char>(i & 0xff));
    return out;
}

std::string MakeEthernet(const std::string& payload, std::uint16_t etherType, std::initializer_list<std::uint16_t> vlanTypes)
{
    std::string out("\x02\x00\x00\x00\x00\x01\x02\x00\x00\x00\x00\x02", 12);
    for (std::uint16_t type : vlanTypes) {
        PutBig16(out, type);
        PutBig16(out, 7);
    }
    PutBig16(out, etherType);
    return out + payload;
}

std::string MakeSll(const std::string& payload, std::uint16_t protocol)
{
    std::string out;
    PutBig16(out, 0);  // packet type: to us
    PutBig16(out, 1);  // ARPHRD_ETHER
    PutBig16(out, 6);
    out.append("\x02\x00\x00\x00\x00\x02\x00\x00", 8);
    PutBig16(out, protocol);
    return out + payload;
}

std::string MakeSll2(const std::string& payload, std::uint16_t protocol)
{
    std::string out;
    PutBig16(out, protocol);
    PutBig16(out, 0);                       // reserved
    out.append("\x00\x00\x00\x03", 4);      // interface index
    PutBig16(out, 1);                       // ARPHRD_ETHER
    out.push_back('\0');                    // packet type
    out.push_back('\x06');                  // address length
    out.append("\x02\x00\x00\x00\x00\x02\x00\x00", 8);
    return out + payload;
}

std::string MakeNull(const std::string& payload, std::uint32_t family, bool bigEndian)
{
    std::string out;
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out.push_back(static_cast<char>((family >> shift) & 0xff));
    }
    return out + payload;
}
