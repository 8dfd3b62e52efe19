// The listing thread's ring of datagrams not yet in the temporary store: added, purged, read and handed on.
#include "capture/DatagramRing.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "capture/PacketStore.h"

namespace {

constexpr std::size_t kFirstBuffer = 1u << 20;

}  // namespace

DatagramRing::DatagramRing(PacketStore& store, std::shared_ptr<std::atomic<std::uint64_t>> failed)
    : m_store(store), m_failed(std::move(failed))
{
    m_store.AttachRing(this);
}

DatagramRing::~DatagramRing()
{
    HandOver(m_holdUpTo);
    m_store.DetachRing(this);
}

std::size_t DatagramRing::Place(std::size_t size)
{
    if (m_entries.empty())
        m_end = 0;
    const std::size_t capacity = m_buffer.size();
    if (m_entries.empty()) {
        if (size <= capacity)
            return 0;
    } else if (const std::size_t front = m_entries.front().offset; front < m_end) {
        if (m_end + size <= capacity)
            return m_end;
        if (size <= front)
            return 0;  // the rest of the buffer's end stays unused until the files before it go
    } else if (m_end + size <= front) {
        return m_end;
    }
    // Too little room: a larger buffer with the files side by side from its start, in order.
    std::vector<char> larger(std::max({capacity * 2, capacity + size, kFirstBuffer}));
    std::size_t at = 0;
    for (Entry& entry : m_entries) {
        const std::size_t room = entry.timeSize + entry.size;
        std::memcpy(larger.data() + at, m_buffer.data() + entry.offset, room);
        entry.offset = at;
        at += room;
    }
    m_buffer = std::move(larger);
    m_end = at;
    return at;
}

void DatagramRing::Add(std::uint64_t number, std::string_view timeText, std::string_view bytes,
                       const std::timespec& when, std::uint64_t clears, std::uint64_t holdUpTo)
{
    std::lock_guard lock(m_mutex);
    m_holdUpTo = holdUpTo;
    if (clears != m_store.Clears())
        return;  // numbered before a clear of the store
    const std::size_t room = timeText.size() + bytes.size();
    const std::size_t offset = Place(room);
    std::memcpy(m_buffer.data() + offset, timeText.data(), timeText.size());
    std::memcpy(m_buffer.data() + offset + timeText.size(), bytes.data(), bytes.size());
    m_end = offset + room;
    Entry& entry = m_entries.emplace_back();
    entry.number = number;
    entry.clears = clears;
    entry.offset = offset;
    entry.timeSize = static_cast<std::uint32_t>(timeText.size());
    entry.size = static_cast<std::uint32_t>(bytes.size());
    entry.when = when;
    m_bytes += bytes.size();
}

void DatagramRing::Trim()
{
    const std::uint64_t limit = m_store.HoldLimit(m_holdUpTo);
    while (Bytes() > limit && HandOverOldest(0)) {
    }
}

bool DatagramRing::HandOverOldest(std::uint64_t holdUpTo)
{
    Entry oldest;
    {
        std::lock_guard lock(m_mutex);
        if (m_entries.empty())
            return false;
        oldest = m_entries.front();
    }
    // Only this thread changes the buffer, so the bytes stay where they are while the store copies
    // them; the file stays readable here until the store has it. A clear meanwhile makes the store
    // drop it.
    const char* at = m_buffer.data() + oldest.offset;
    if (!m_store.QueueBytes(PacketStore::FileName(oldest.number, std::string_view(at, oldest.timeSize)),
                            std::string_view(at + oldest.timeSize, oldest.size), m_failed, holdUpTo, oldest.when,
                            oldest.clears))
        m_failed->fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(m_mutex);
    if (!m_entries.empty() && m_entries.front().number == oldest.number) {
        m_bytes -= oldest.size;
        m_entries.pop_front();
    }
    return true;
}

void DatagramRing::HandOver(std::uint64_t holdUpTo)
{
    while (HandOverOldest(holdUpTo)) {
    }
}

void DatagramRing::Purge(std::uint64_t bytes)
{
    // The ring's files are newer than the store's: the store's go first, and the store spares its
    // newest file only when the ring has none.
    std::uint64_t freed = m_store.QueuePurge(bytes, Files() == 0);
    std::lock_guard lock(m_mutex);
    while (freed < bytes && m_entries.size() > 1) {
        freed += m_entries.front().size;
        m_bytes -= m_entries.front().size;
        m_entries.pop_front();
    }
}

std::optional<StoredDatagram> DatagramRing::Read(std::string_view fileName) const
{
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(fileName.data(), fileName.data() + fileName.size(), number);
    if (error != std::errc() || end == fileName.data() + fileName.size() || *end != '_')
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), number,
                                     [](const Entry& entry, std::uint64_t n) { return entry.number < n; });
    if (it == m_entries.end() || it->number != number)
        return std::nullopt;
    const char* at = m_buffer.data() + it->offset;
    if (PacketStore::FileName(number, std::string_view(at, it->timeSize)) != fileName)
        return std::nullopt;
    StoredDatagram stored;
    stored.bytes.assign(at + it->timeSize, std::min<std::size_t>(it->size, PacketStore::kMaxReadBytes));
    stored.when = it->when;
    return stored;
}

void DatagramRing::Clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_bytes = 0;
}

std::size_t DatagramRing::Files() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::uint64_t DatagramRing::Bytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}
