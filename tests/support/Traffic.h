// Sends test traffic with plain sockets; call these on a thread inside the sending namespace.
#pragma once

#include <cstdint>
#include <string>

// One UDP datagram to address:port; false when it could not be sent.
bool SendUdp(const std::string& to, std::uint16_t port, const std::string& payload);
// One UDP datagram to a multicast group, leaving through the interface that has address from.
bool SendUdpMulticast(const std::string& group, const std::string& from, std::uint16_t port, const std::string& payload);
// One ICMP echo request (raw ICMP socket) with the identifier and sequence number.
bool SendIcmpEcho(const std::string& to, std::uint16_t identifier, std::uint16_t sequence);
// One IGMPv2 general membership query (raw IGMP socket) to address, as a querier may send to one host.
bool SendIgmpQuery(const std::string& to);
// Joins a multicast group on the interface with address on; the kernel then reports the
// membership with IGMP. Returns the socket (keep it open while the membership should last), or -1.
int JoinMulticastGroup(const std::string& group, const std::string& on);

// A TCP listener on address, in the namespace of the thread that made it.
class TcpListener {
public:
    explicit TcpListener(const std::string& address);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    bool Ok() const { return m_fd >= 0; }
    std::uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// Connects to address:port and sends payload; the handshake completes through the listen backlog.
bool ConnectTcp(const std::string& address, std::uint16_t port, const std::string& payload);
