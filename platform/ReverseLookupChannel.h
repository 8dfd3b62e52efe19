// Reverse lookups of IPv4 addresses through c-ares: many questions in flight on non-blocking sockets, driven by one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <ares.h>

// Where and how the questions are asked. Empty texts keep what c-ares reads from the system:
// /etc/resolv.conf for the servers and search rules, /etc/nsswitch.conf for whether /etc/hosts
// is read first.
struct ReverseLookupConfig {
    std::string servers;     // "127.0.0.1:5353,10.0.0.1" style list; empty: from resolv.conf
    std::string lookups;     // "fb" (hosts file, then DNS), "b" (DNS only), "f"; empty: the system's
    std::string resolvConf;  // path of the resolv.conf to read; empty: /etc/resolv.conf
    std::chrono::milliseconds timeout{2000};  // of the first try; c-ares doubles it for each later round
    int tries = 2;                            // per query, over all servers
};

// Not thread-safe: one thread asks, waits and processes. Destroying the channel ends every
// outstanding question without reporting it, so nothing runs after the owner is gone.
class ReverseLookupChannel {
public:
    // addressNetworkOrder, and the host name when one was found (nothing on failure or timeout).
    using Done = std::function<void(std::uint32_t addressNetworkOrder, std::optional<std::string> name)>;

    ReverseLookupChannel(const ReverseLookupConfig& config, Done done);
    ~ReverseLookupChannel();
    ReverseLookupChannel(const ReverseLookupChannel&) = delete;
    ReverseLookupChannel& operator=(const ReverseLookupChannel&) = delete;

    // False when c-ares could not be set up; Error() says why, and Ask then fails at once.
    bool Valid() const { return m_channel != nullptr; }
    const std::string& Error() const { return m_error; }

    // Starts one question; done runs from Ask itself when the hosts file answers it.
    void Ask(std::uint32_t addressNetworkOrder);
    // Waits until a socket is ready, wakeFd is readable or the next question times out (at most
    // maxWait), then lets c-ares process what happened; done runs from here. True when wakeFd was
    // readable (it is not read).
    bool Wait(int wakeFd, std::chrono::milliseconds maxWait);
    // Ends every outstanding question without reporting it.
    void CancelAll();
    // Questions asked and not yet answered, failed or cancelled.
    std::size_t InFlight() const { return m_inFlight; }

private:
    struct Question;
    static void Answered(void* arg, int status, int timeouts, hostent* host);
    static void SocketState(void* data, ares_socket_t fd, int readable, int writable);

    Done m_done;
    ares_channel m_channel = nullptr;
    std::string m_error;
    std::map<int, short> m_sockets;  // c-ares' sockets and the poll events each wants
    std::size_t m_inFlight = 0;
    bool m_silenced = false;  // cancelling or destroying: answers are not reported
};
