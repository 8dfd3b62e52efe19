// ReadAheadSource: one reader thread fills a ring of received datagrams that Receive empties in order.
#include "ReadAheadSource.h"

#include <algorithm>
#include <cstring>

#include "ParserApi.h"

namespace {

constexpr std::size_t kAlign = 32;
// The wrapped source is asked for datagrams of up to the receive buffer's size.
constexpr std::size_t kMaxDatagram = kReceiveBufferSize;

constexpr std::size_t RoundUp(std::size_t bytes)
{
    return (bytes + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

struct ReadAheadSource::SlotHeader {
    enum Kind : std::uint32_t { Datagram, End, Interrupted, Error, Wrap };
    std::uint32_t kind;
    std::uint32_t bytes;
    std::int64_t seconds;
    std::int64_t nanoseconds;
    std::uint32_t fresh;
    std::uint32_t unused;
};

namespace {

constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kMaxSlot = kHeaderBytes + RoundUp(kMaxDatagram);

}  // namespace

ReadAheadSource::ReadAheadSource(std::unique_ptr<CaptureSource> inner, std::size_t ringBytes)
    : m_inner(std::move(inner)), m_ring(std::max(RoundUp(ringBytes), 2 * kMaxSlot))
{
    static_assert(sizeof(SlotHeader) == kHeaderBytes);
}

ReadAheadSource::~ReadAheadSource()
{
    Interrupt();
    if (m_reader.joinable())
        m_reader.join();
}

void ReadAheadSource::Interrupt()
{
    m_interrupted.store(true);
    m_inner->Interrupt();
    std::lock_guard lock(m_mutex);
    m_dataReady.notify_all();
    m_roomReady.notify_all();
}

bool ReadAheadSource::WouldWait()
{
    if (m_seenHead != m_readPosition)
        return false;
    m_seenHead = m_head.load(std::memory_order_acquire);
    return m_seenHead == m_readPosition && m_innerWouldWait.load(std::memory_order_relaxed);
}

bool ReadAheadSource::WaitForRoom(std::uint64_t head, std::size_t need, std::uint64_t& tail)
{
    const std::size_t size = m_ring.size();
    if (size - (head - tail) >= need)
        return true;
    tail = m_tail.load(std::memory_order_acquire);
    if (size - (head - tail) >= need)
        return true;
    // Woken once a quarter of the ring is free beyond what is needed, not at every released slot.
    const std::size_t wanted = std::min(size, need + size / 4);
    std::unique_lock lock(m_mutex);
    m_wakeReaderAt.store(head + wanted - size);
    m_readerWaiting.store(true);
    m_roomReady.wait(lock, [&] {
        tail = m_tail.load();
        return m_interrupted.load() || size - (head - tail) >= need;
    });
    m_readerWaiting.store(false);
    return !m_interrupted.load();
}

void ReadAheadSource::Publish(std::uint64_t head)
{
    m_head.store(head);
    if (m_consumerWaiting.load()) {
        std::lock_guard lock(m_mutex);
        m_dataReady.notify_one();
    }
}

void ReadAheadSource::ReadLoop()
{
    const std::size_t size = m_ring.size();
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    bool innerWouldWait = false;
    for (;;) {
        std::size_t offset = head % size;
        if (size - offset < kMaxSlot) {
            // Too little left before the end for the largest datagram: the rest is skipped.
            if (!WaitForRoom(head, size - offset, tail))
                return;
            SlotHeader wrap{};
            wrap.kind = SlotHeader::Wrap;
            std::memcpy(m_ring.data() + offset, &wrap, sizeof wrap);
            head += size - offset;
            Publish(head);
            offset = 0;
        }
        if (!WaitForRoom(head, kMaxSlot, tail))
            return;
        if (const bool wouldWait = m_inner->WouldWait(); wouldWait != innerWouldWait) {
            innerWouldWait = wouldWait;
            m_innerWouldWait.store(wouldWait, std::memory_order_relaxed);
        }
        const ReceiveResult result = m_inner->Receive(m_ring.data() + offset + kHeaderBytes, kMaxDatagram);
        SlotHeader slot{};
        slot.seconds = result.when.tv_sec;
        slot.nanoseconds = result.when.tv_nsec;
        slot.fresh = result.fresh ? 1 : 0;
        switch (result.status) {
        case ReceiveResult::Status::Datagram:
            slot.kind = SlotHeader::Datagram;
            slot.bytes = static_cast<std::uint32_t>(std::min(result.bytes, kMaxDatagram));
            break;
        case ReceiveResult::Status::End:
            slot.kind = SlotHeader::End;
            break;
        case ReceiveResult::Status::Interrupted:
            slot.kind = SlotHeader::Interrupted;
            break;
        case ReceiveResult::Status::Error:
            slot.kind = SlotHeader::Error;
            m_message = result.message;
            break;
        }
        std::memcpy(m_ring.data() + offset, &slot, sizeof slot);
        if (slot.kind != SlotHeader::Datagram) {
            Publish(head + kHeaderBytes);
            return;  // the last slot: the receiver keeps returning it
        }
        head += kHeaderBytes + RoundUp(slot.bytes);
        Publish(head);
    }
}

bool ReadAheadSource::WaitForData()
{
    if (m_seenHead != m_readPosition)
        return true;
    m_seenHead = m_head.load(std::memory_order_acquire);
    if (m_seenHead != m_readPosition)
        return true;
    std::unique_lock lock(m_mutex);
    m_consumerWaiting.store(true);
    m_dataReady.wait(lock, [&] { return m_interrupted.load() || m_head.load() != m_readPosition; });
    m_consumerWaiting.store(false);
    m_seenHead = m_head.load(std::memory_order_acquire);
    return m_seenHead != m_readPosition;
}

void ReadAheadSource::Release()
{
    // The reader looks at the released position only when the ring seems full, so it is handed
    // over a block at a time, and at once while the reader waits.
    constexpr std::uint64_t kReleaseBlock = 64 * 1024;
    if (m_readPosition - m_released < kReleaseBlock && !m_readerWaiting.load())
        return;
    m_released = m_readPosition;
    m_tail.store(m_readPosition);
    if (m_readerWaiting.load() && m_readPosition >= m_wakeReaderAt.load()) {
        std::lock_guard lock(m_mutex);
        m_roomReady.notify_one();
    }
}

ReceiveResult ReadAheadSource::Receive(unsigned char* buffer, std::size_t capacity)
{
    ReceiveResult result;
    if (!m_reader.joinable() && !m_interrupted.load())
        m_reader = std::thread(&ReadAheadSource::ReadLoop, this);
    const std::size_t size = m_ring.size();
    for (;;) {
        if (m_interrupted.load() || !WaitForData()) {
            result.status = ReceiveResult::Status::Interrupted;
            return result;
        }
        const std::size_t offset = m_readPosition % size;
        SlotHeader slot;
        std::memcpy(&slot, m_ring.data() + offset, sizeof slot);
        switch (slot.kind) {
        case SlotHeader::Wrap:
            m_readPosition += size - offset;
            Release();
            continue;
        case SlotHeader::Datagram: {
            const std::size_t length = std::min<std::size_t>(slot.bytes, capacity);
            std::memcpy(buffer, m_ring.data() + offset + kHeaderBytes, length);
            result.status = ReceiveResult::Status::Datagram;
            result.bytes = length;
            result.when.tv_sec = static_cast<std::time_t>(slot.seconds);
            result.when.tv_nsec = static_cast<long>(slot.nanoseconds);
            result.fresh = slot.fresh != 0;
            m_readPosition += kHeaderBytes + RoundUp(slot.bytes);
            Release();
            return result;
        }
        case SlotHeader::End:
            result.status = ReceiveResult::Status::End;
            return result;
        case SlotHeader::Interrupted:
            result.status = ReceiveResult::Status::Interrupted;
            return result;
        default:
            result.status = ReceiveResult::Status::Error;
            result.message = m_message;
            return result;
        }
    }
}
