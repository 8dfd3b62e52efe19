// A Resolver whose reverse lookups wait until the test opens the gate, for asynchronous name resolution tests.
#pragma once

#include <arpa/inet.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Resolver.h"

class GatedResolver : public Resolver {
public:
    // Answers for dotted addresses once the gate is open; addresses without one fail.
    void AddName(const std::string& dotted, const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        m_names[dotted] = name;
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // The dotted addresses asked so far, in order.
    std::vector<std::string> Asked()
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }
    // Waits until count questions arrived; false when they did not within a generous guard.
    bool WaitForQuestions(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_asked.size() >= count; });
    }

    std::optional<std::string> ReverseLookup(std::uint32_t addressNetworkOrder) override
    {
        in_addr address{};
        address.s_addr = addressNetworkOrder;
        char dotted[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address, dotted, sizeof dotted);
        std::unique_lock lock(m_mutex);
        m_asked.emplace_back(dotted);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
        auto it = m_names.find(dotted);
        return it == m_names.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<std::uint32_t> ForwardLookup(const std::string&) override { return std::nullopt; }
    std::optional<ProtocolDbEntry> ProtocolByNumber(int) override { return std::nullopt; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    std::map<std::string, std::string> m_names;
    std::vector<std::string> m_asked;
};
