// ReadAheadSource: one reader thread fills a ring of received datagrams that Receive empties in order.
#include "capture/ReadAheadSource.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "parser_api/ParserApi.h"

static_assert(ReadAheadSource::kSlotBytes >= kReceiveBufferSize);

namespace {

// Looks for the next datagram this many times before sleeping (a few tens of microseconds).
constexpr int kSpins = 2000;
// A sleeping receiver looks for new slots on its own after this long, woken or not.
constexpr std::chrono::milliseconds kLookAgain{5};

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

ReadAheadSource::ReadAheadSource(std::unique_ptr<CaptureSource> inner, std::size_t ringBytes)
    : m_inner(std::move(inner)), m_slots(std::max<std::size_t>(ringBytes / kSlotBytes, 2))
{
    m_data.reset(static_cast<unsigned char*>(std::calloc(m_slots.size(), kSlotBytes)));
    if (!m_data)
        throw std::bad_alloc();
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

bool ReadAheadSource::WaitForRoom(std::uint64_t head, std::uint64_t& tail)
{
    const std::uint64_t size = m_slots.size();
    if (head - tail < size)
        return true;
    tail = m_tail.load(std::memory_order_acquire);
    if (head - tail < size)
        return true;
    // Woken once three quarters of the ring are free, not at every released slot: on a shared
    // processor each wake is a switch between the two threads.
    std::unique_lock lock(m_mutex);
    m_wakeReaderAt.store(head + std::max<std::uint64_t>(size * 3 / 4, 1) - size);
    m_readerWaiting.store(true);
    if (m_consumerWaiting.load())
        m_dataReady.notify_one();  // the ring is full: whatever the batch, the receiver has work
    m_roomReady.wait(lock, [&] {
        tail = m_tail.load();
        return m_interrupted.load() || head - tail < size;
    });
    m_readerWaiting.store(false);
    return !m_interrupted.load();
}

void ReadAheadSource::Publish(std::uint64_t head, bool urgent)
{
    m_head.store(head);
    // A sleeping receiver is woken for a batch of slots, not for each: when both threads share a
    // processor, waking it for every datagram would switch between them at every datagram. It is
    // woken at once for a slot whose read went to the kernel (the read may have waited, as on a
    // pipe) and for the last one; it looks again on its own after a few milliseconds anyway.
    if (m_consumerWaiting.load() && (urgent || head - m_waitingAt.load() >= WakeSlots())) {
        std::lock_guard lock(m_mutex);
        m_dataReady.notify_one();
    }
}

void ReadAheadSource::ReadLoop()
{
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    bool innerWouldWait = false;
    for (;;) {
        if (!WaitForRoom(head, tail))
            return;
        Slot& slot = m_slots[head % m_slots.size()];
        unsigned char* data = SlotData(head);
        // The slot's last datagram is cleared, so the slot is zero beyond the next one.
        std::memset(data, 0, slot.bytes);
        const ReceiveResult result = m_inner->Receive(data, kReceiveBufferSize);
        slot.status = result.status;
        slot.bytes = result.status == ReceiveResult::Status::Datagram ? std::min<std::size_t>(result.bytes, kReceiveBufferSize) : 0;
        slot.originalBytes = result.originalBytes;
        slot.when = result.when;
        slot.fresh = result.fresh;
        if (result.status == ReceiveResult::Status::Error)
            m_message = result.message;
        // Whether the next datagram has to be waited for is known before this one is published, so a
        // receiver that finds it and then nothing more knows at once that the stream is idle.
        if (const bool wouldWait = m_inner->WouldWait(); wouldWait != innerWouldWait) {
            innerWouldWait = wouldWait;
            m_innerWouldWait.store(wouldWait, std::memory_order_relaxed);
        }
        m_readerProcessor.store(::sched_getcpu(), std::memory_order_relaxed);
        Publish(++head, result.fresh || innerWouldWait || result.status != ReceiveResult::Status::Datagram);
        if (result.status != ReceiveResult::Status::Datagram)
            return;  // the last slot: the receiver keeps returning it
    }
}

bool ReadAheadSource::WaitForData()
{
    if (m_seenHead != m_readPosition)
        return true;
    m_seenHead = m_head.load(std::memory_order_acquire);
    if (m_seenHead != m_readPosition)
        return true;
    // Everything taken so far is given back before waiting: a reader waiting for room would
    // otherwise wait for a receiver that waits for it. The reader is usually a moment away from
    // the next datagram: looking again for a few microseconds costs less than sleeping and being
    // woken for every datagram.
    Release(true);
    // Looking again only helps while the reader runs on another processor.
    const int spins = ::sched_getcpu() == m_readerProcessor.load(std::memory_order_relaxed) ? 0 : kSpins;
    for (int spin = 0; spin < spins; ++spin) {
        CpuRelax();
        if (m_interrupted.load(std::memory_order_relaxed))
            return false;
        m_seenHead = m_head.load(std::memory_order_acquire);
        if (m_seenHead != m_readPosition)
            return true;
    }
    std::unique_lock lock(m_mutex);
    m_waitingAt.store(m_readPosition);
    m_consumerWaiting.store(true);
    while (!m_interrupted.load() && m_head.load() == m_readPosition)
        m_dataReady.wait_for(lock, kLookAgain);
    m_consumerWaiting.store(false);
    m_seenHead = m_head.load(std::memory_order_acquire);
    return m_seenHead != m_readPosition;
}

void ReadAheadSource::Release(bool all)
{
    // The reader looks at the released position only when the ring seems full, so it is handed
    // over a few slots at a time, and at once while the reader waits.
    constexpr std::uint64_t kReleaseSlots = 8;
    const std::uint64_t done = m_readPosition - (m_lent ? 1 : 0);
    if (!all && done - m_released < kReleaseSlots && !m_readerWaiting.load())
        return;
    m_released = done;
    m_tail.store(done);
    if (m_readerWaiting.load() && (all || done >= m_wakeReaderAt.load())) {
        std::lock_guard lock(m_mutex);
        m_roomReady.notify_one();
    }
}

ReceiveResult ReadAheadSource::ReceiveInPlace(const unsigned char*& data, ReceiveBuffer& /*buffer*/)
{
    return Lend(data);
}

ReceiveResult ReadAheadSource::Lend(const unsigned char*& data)
{
    ReceiveResult result;
    data = nullptr;
    if (!m_reader.joinable() && !m_interrupted.load())
        m_reader = std::thread(&ReadAheadSource::ReadLoop, this);
    // The slot lent out by the last call is given back.
    m_lent = false;
    Release();
    if (m_interrupted.load() || !WaitForData()) {
        result.status = ReceiveResult::Status::Interrupted;
        return result;
    }
    const Slot& slot = m_slots[m_readPosition % m_slots.size()];
    result.status = slot.status;
    if (slot.status == ReceiveResult::Status::Error)
        result.message = m_message;
    if (slot.status != ReceiveResult::Status::Datagram)
        return result;  // not consumed: every later call returns it again
    data = SlotData(m_readPosition);
    result.bytes = slot.bytes;
    result.originalBytes = slot.originalBytes;
    result.when = slot.when;
    result.fresh = slot.fresh;
    ++m_readPosition;
    m_lent = true;
    return result;
}

ReceiveResult ReadAheadSource::Receive(unsigned char* buffer, std::size_t capacity)
{
    const unsigned char* data = nullptr;
    ReceiveResult result = Lend(data);
    if (data != nullptr) {
        result.bytes = std::min(result.bytes, capacity);
        std::memcpy(buffer, data, result.bytes);
    }
    return result;
}
