// Counting rows into hash maps keyed by their texts, merging late names, and ranking the tops.
#include "stats/TrafficCounter.h"

#include <algorithm>

namespace {

// The top entries of map by bytes, then datagrams, then key: a stable order for equal figures.
template <typename Map, typename Bytes, typename Key>
auto Top(const Map& map, std::size_t top, Bytes bytes, Key key)
{
    using Stat = typename Map::mapped_type;
    // Pointers are ranked instead of the entries, so sorting moves no strings. They stay valid
    // because the map is const here and nothing is inserted meanwhile.
    std::vector<const Stat*> all;
    all.reserve(map.size());
    for (const auto& entry : map)
        all.push_back(&entry.second);
    const auto before = [&](const Stat* x, const Stat* y) {
        const Tally bx = bytes(*x), by = bytes(*y);
        if (bx.bytes != by.bytes)
            return bx.bytes > by.bytes;
        if (bx.datagrams != by.datagrams)
            return bx.datagrams > by.datagrams;
        // The hash map's iteration order is unspecified, so without this last comparison entries
        // with equal figures could change places between snapshots.
        return key(*x) < key(*y);
    };
    const std::size_t kept = std::min(top, all.size());
    // Only the first kept places are put in order, and the rest stay unsorted. Capping kept at the
    // map's size keeps the middle iterator inside the vector: with top 100 and 3 entries, kept is
    // 3.
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(kept), all.end(), before);
    std::vector<Stat> result;
    result.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i)
        result.push_back(*all[i]);
    return result;
}

}  // namespace

std::string TrafficCounter::ConversationKey(std::string_view a, std::string_view b)
{
    // Both directions of a pair must give one key, so the smaller text goes first.
    if (b < a)
        std::swap(a, b);
    std::string key;
    key.reserve(a.size() + b.size() + 1);
    // The zero byte marks where the first text ends. Without it "ab" with "c" and "a" with "bc"
    // would both give "abc".
    key.append(a).push_back('\0');
    key.append(b);
    return key;
}

void TrafficCounter::Add(std::string_view protocol, std::string_view source, std::string_view destination,
                         std::uint32_t bytes, std::int64_t timeNs)
{
    m_total.Add(bytes);
    Slot(m_protocols, protocol).Add(bytes);
    HostStat& sender = Slot(m_hosts, source);
    // A new slot holds a default HostStat with no name, so the first datagram fills it in.
    if (sender.host.empty())
        sender.host = source;
    sender.sent.Add(bytes);
    HostStat& receiver = Slot(m_hosts, destination);
    if (receiver.host.empty())
        receiver.host = destination;
    // A datagram sent to its own source lands in both tallies of one host: 28 bytes count as 28
    // sent and 28 received, thus 56 when hosts are ranked, but 28 in the total.
    receiver.received.Add(bytes);
    AddConversation(source, destination, bytes, timeNs);
    m_rates.Add(timeNs, bytes);
}

void TrafficCounter::AddConversation(std::string_view source, std::string_view destination, std::uint32_t bytes,
                                     std::int64_t timeNs)
{
    const bool forward = !(destination < source);
    const std::string_view a = forward ? source : destination;
    const std::string_view b = forward ? destination : source;
    // This layout must stay the same as ConversationKey's, because ApplyRenames rebuilds the map
    // with keys from there.
    m_key.assign(a).push_back('\0');
    m_key.append(b);
    auto it = m_conversations.find(std::string_view(m_key));
    if (it == m_conversations.end()) {
        ConversationStat fresh;
        fresh.a = a;
        fresh.b = b;
        // Both times start at this datagram's time. Left at their default 0, the minimum below
        // would stay 0 for any later capture time.
        fresh.firstNs = fresh.lastNs = timeNs;
        it = m_conversations.emplace(m_key, std::move(fresh)).first;
    }
    ConversationStat& conversation = it->second;
    (forward ? conversation.aToB : conversation.bToA).Add(bytes);
    // Taking the minimum and maximum keeps the span right even when datagrams arrive out of time
    // order.
    conversation.firstNs = std::min(conversation.firstNs, timeNs);
    conversation.lastNs = std::max(conversation.lastNs, timeNs);
}

void TrafficCounter::Clear()
{
    m_total = {};
    m_protocols.clear();
    m_hosts.clear();
    m_conversations.clear();
    m_rates.Clear();
}

void TrafficCounter::ApplyRenames(const std::vector<std::pair<std::string, std::string>>& renames)
{
    if (renames.empty())
        return;
    const Map<std::string> names(renames.begin(), renames.end());
    const auto shown = [&](const std::string& text) -> const std::string& {
        const std::string* at = &text;
        // The limit of eight steps ends the walk when renames form a loop, such as x to y and y to
        // x.
        for (int step = 0; step < 8; ++step) {
            auto it = names.find(*at);
            if (it == names.end())
                break;
            at = &it->second;
        }
        return *at;
    };

    // Add enters both ends of each conversation in m_hosts, so if no renamed address is found
    // there, no conversation needs changing either and both rebuilds are skipped.
    bool hostRenamed = false;
    for (const auto& [dotted, name] : renames)
        hostRenamed = hostRenamed || m_hosts.count(dotted) != 0;
    if (hostRenamed) {
        // The entries go into a new map because inserting into m_hosts during the loop could
        // rehash it and invalidate the iterator. Two old keys that now show the same text meet in
        // one slot and their tallies add up.
        Map<HostStat> hosts;
        for (auto& [key, stat] : m_hosts) {
            const std::string& to = shown(key);
            HostStat& merged = Slot(hosts, to);
            merged.host = to;
            merged.sent.Add(stat.sent);
            merged.received.Add(stat.received);
        }
        m_hosts.swap(hosts);

        Map<ConversationStat> conversations;
        for (auto& [key, stat] : m_conversations) {
            std::string a = shown(stat.a), b = shown(stat.b);
            Tally aToB = stat.aToB, bToA = stat.bToA;
            if (b < a) {
                std::swap(a, b);
                std::swap(aToB, bToA);
            }
            auto [it, fresh] = conversations.try_emplace(ConversationKey(a, b));
            ConversationStat& merged = it->second;
            // The times are copied from the first conversation merged here, since a default 0
            // would win the minimum below.
            if (fresh) {
                merged.a = a;
                merged.b = b;
                merged.firstNs = stat.firstNs;
                merged.lastNs = stat.lastNs;
            }
            merged.aToB.Add(aToB);
            merged.bToA.Add(bToA);
            merged.firstNs = std::min(merged.firstNs, stat.firstNs);
            merged.lastNs = std::max(merged.lastNs, stat.lastNs);
        }
        m_conversations.swap(conversations);
    }
}

StatsSnapshot TrafficCounter::Snapshot(std::size_t top) const
{
    StatsSnapshot snapshot;
    snapshot.total = m_total;
    for (const auto& [protocol, tally] : m_protocols)
        snapshot.protocols.push_back({protocol, tally});
    // Protocols are ranked by datagrams, not bytes, and are not cut to top. Names are unique map
    // keys, so the order is fully determined.
    std::sort(snapshot.protocols.begin(), snapshot.protocols.end(), [](const ProtocolStat& x, const ProtocolStat& y) {
        if (x.tally.datagrams != y.tally.datagrams)
            return x.tally.datagrams > y.tally.datagrams;
        return x.protocol < y.protocol;
    });

    // The count is taken from the whole map, so a reader can tell how many hosts the cut to top
    // left out.
    snapshot.hostCount = m_hosts.size();
    snapshot.hosts = Top(
        m_hosts, top,
        [](const HostStat& h) {
            Tally both = h.sent;
            both.Add(h.received);
            return both;
        },
        [](const HostStat& h) -> const std::string& { return h.host; });
    snapshot.conversationCount = m_conversations.size();
    // Both directions together decide the rank. Ties compare a first and then b, through a pair of
    // references that copies no strings.
    snapshot.conversations = Top(
        m_conversations, top,
        [](const ConversationStat& c) {
            Tally both = c.aToB;
            both.Add(c.bToA);
            return both;
        },
        [](const ConversationStat& c) { return std::pair<const std::string&, const std::string&>(c.a, c.b); });
    snapshot.rates = m_rates;
    return snapshot;
}
