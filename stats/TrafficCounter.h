// Counts listed rows into protocols, hosts, conversations and rate buckets; not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "stats/RateBuckets.h"
#include "stats/StatsTypes.h"

// Everything counted, ranked: what a window or a report shows.
struct StatsSnapshot {
    Tally total;
    std::vector<ProtocolStat> protocols;          // every protocol, most datagrams first
    std::vector<HostStat> hosts;                  // the top hosts by bytes sent and received
    std::vector<ConversationStat> conversations;  // the top conversations by bytes
    std::size_t hostCount = 0;                    // all hosts and conversations, not only the top
    std::size_t conversationCount = 0;
    RateBuckets rates;
};

class TrafficCounter {
public:
    static constexpr std::size_t kTop = 100;

    void Add(std::string_view protocol, std::string_view source, std::string_view destination,
             std::uint32_t bytes, std::int64_t timeNs);
    void Clear();
    // Late names: each dotted address counted so far is counted under its name from now on,
    // merged with what the name already has. A name renamed again is followed a few steps.
    void ApplyRenames(const std::vector<std::pair<std::string, std::string>>& renames);

    const Tally& Total() const { return m_total; }
    StatsSnapshot Snapshot(std::size_t top = kTop) const;

    // The conversation key of an address pair: the same for A to B and B to A.
    static std::string ConversationKey(std::string_view a, std::string_view b);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    template <typename Value>
    using Map = std::unordered_map<std::string, Value, Hash, std::equal_to<>>;

    template <typename Value>
    static Value& Slot(Map<Value>& map, std::string_view key)
    {
        auto it = map.find(key);
        if (it == map.end())
            it = map.emplace(std::string(key), Value{}).first;
        return it->second;
    }
    void AddConversation(std::string_view source, std::string_view destination, std::uint32_t bytes,
                         std::int64_t timeNs);

    Tally m_total;
    Map<Tally> m_protocols;
    Map<HostStat> m_hosts;
    Map<ConversationStat> m_conversations;  // by ConversationKey
    RateBuckets m_rates;
    std::string m_key;  // reused for the conversation key, so a known pair allocates nothing
};
