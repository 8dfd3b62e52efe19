// A DNS server on 127.0.0.1 (a port of its own) that answers PTR questions from a table, when the test lets it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

// Answers reverse questions ("d.c.b.a.in-addr.arpa", PTR) for the addresses given names and
// NXDOMAIN for every other one. While closed (the start), questions are held unanswered; Open
// answers the held ones (paced, 200 µs apart) and every later one at once. Silent() servers never answer. Only loopback
// is used, so no question leaves the machine.
class FakeDnsServer {
public:
    FakeDnsServer();
    ~FakeDnsServer();
    FakeDnsServer(const FakeDnsServer&) = delete;
    FakeDnsServer& operator=(const FakeDnsServer&) = delete;

    // "127.0.0.1:PORT", for ReverseLookupConfig::servers.
    std::string Servers() const;
    bool Valid() const { return m_fd >= 0; }

    void AddName(const std::string& dotted, const std::string& name);
    void Open();
    void Silent();

    // The dotted addresses asked so far, in order (a question c-ares repeats counts again).
    std::vector<std::string> Asked();
    // Waits until count questions arrived; false when they did not within a generous guard.
    bool WaitForQuestions(std::size_t count);

private:
    struct Held {
        std::vector<unsigned char> query;
        sockaddr_in from{};
    };
    void Serve();
    void Answer(const Held& held);

    int m_fd = -1;
    int m_stopFd = -1;
    std::uint16_t m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_silent = false;
    std::map<std::string, std::string> m_names;
    std::vector<std::string> m_asked;
    std::vector<Held> m_held;
    std::thread m_thread;
};
