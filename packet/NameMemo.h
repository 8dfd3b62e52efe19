// The shown text of recently seen addresses, reused while nothing the answer depends on has changed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// A small direct-mapped table: IPv4 address (as the 32-bit number of its four bytes) -> the name
// shown for it (empty: the dotted address itself), each with the time until which the answer
// holds. Every entry belongs to one stamp (the change generations of the settings and DNS files
// and the name lookups' epoch); a new stamp drops them all. An address whose slot is taken by
// another is simply asked again.
class NameMemo {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Stamp {
        std::uint64_t settings = 0;
        std::uint64_t dnsFile = 0;
        std::uint64_t answers = 0;
        bool operator==(const Stamp&) const = default;
    };

    // Drops every entry when stamp differs from the one they were stored under.
    void Renew(const Stamp& stamp);
    // The entry for address, or null. An entry with a time limit is used only when now() is before
    // it; now is called only for such an entry.
    template <typename Now>
    const std::string* Find(std::uint32_t address, Now&& now) const
    {
        const Entry& entry = m_entries[SlotOf(address)];
        if (entry.round != m_round || entry.address != address)
            return nullptr;
        if (entry.validUntil != TimePoint::max() && !(now() < entry.validUntil))
            return nullptr;
        return &entry.shown;
    }
    // Remembers shown for address until validUntil, under the current stamp.
    void Store(std::uint32_t address, std::string_view shown, TimePoint validUntil);

private:
    static constexpr unsigned kSlotBits = 10;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    // Fibonacci hashing: the top bits of the product depend on every bit of the address.
    static std::size_t SlotOf(std::uint32_t address)
    {
        return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits));
    }

    struct Entry {
        std::uint64_t round = 0;  // 0: never stored
        std::uint32_t address = 0;
        TimePoint validUntil{};
        std::string shown;
    };
    std::array<Entry, kSlots> m_entries{};
    Stamp m_stamp;
    std::uint64_t m_round = 1;  // entries of other rounds were stored under an older stamp
};
