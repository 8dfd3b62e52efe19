// The socket library's start and its information block: version, description, status and limits.
#pragma once

#include <cstdint>
#include <string>

struct SocketLibraryInfo {
    std::uint16_t version = 0;      // low byte major, high byte minor
    std::uint16_t highVersion = 0;  // low byte major, high byte minor
    std::string description;
    std::string systemStatus;
    std::uint16_t maxSockets = 0;
    std::uint16_t maxUdpDg = 0;
};

class SocketLibrary {
public:
    // Starts the library for version 2.2: on Linux there is nothing to start, so it always succeeds.
    SocketLibrary();
    bool Started() const { return m_started; }
    // Version 2.2 in use and highest, "Linux sockets", the running kernel as status, the open-file
    // limit (at most 65535) as max sockets and 65507, the largest UDP payload over IPv4, as max UDP size.
    const SocketLibraryInfo& Info() const { return m_info; }

private:
    bool m_started = false;
    SocketLibraryInfo m_info;
};
