// The socket information block the Traffic types page shows: version, description, status and limits.
#pragma once

#include <cstdint>
#include <string>

struct SocketInfo {
    std::uint16_t version = 0;      // low byte major, high byte minor
    std::uint16_t highVersion = 0;  // low byte major, high byte minor
    std::string description;
    std::string systemStatus;
    std::uint16_t maxSockets = 0;
    std::uint16_t maxUdpDg = 0;
};

// Version 2.2 in use and highest, "Linux sockets", the running kernel as status, the open-file
// limit (at most 65535) as max sockets and 65507, the largest UDP payload over IPv4, as max UDP size.
SocketInfo SystemSocketInfo();
