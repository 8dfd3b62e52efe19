// A capture source read ahead on a thread of its own, so that reading records overlaps the work on them.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/CaptureSource.h"

// Wraps a source whose Receive is called from one thread only (a capture file). A reader thread,
// started by the first Receive, calls the wrapped Receive into slots of a receive buffer's size
// each, zero beyond the datagram, and the receiver takes the datagrams in order with their
// lengths, times and freshness, and then the end or the error. A datagram was read from the
// kernel before it is handed out, so a receiver that looks for file changes when a datagram is
// fresh still sees every change made before its bytes were read.
class ReadAheadSource : public CaptureSource {
public:
    static constexpr std::size_t kDefaultRingBytes = std::size_t{16} << 20;

    // ringBytes is rounded to whole slots, at least two.
    explicit ReadAheadSource(std::unique_ptr<CaptureSource> inner, std::size_t ringBytes = kDefaultRingBytes);
    ~ReadAheadSource() override;
    ReadAheadSource(const ReadAheadSource&) = delete;
    ReadAheadSource& operator=(const ReadAheadSource&) = delete;

    ReceiveResult Receive(unsigned char* buffer, std::size_t capacity) override;
    // The next datagram where the reader put it, without a copy (buffer is not used): data points
    // to a slot of kSlotBytes that is zero beyond the datagram and stays untouched until the next call.
    ReceiveResult ReceiveInPlace(const unsigned char*& data, ReceiveBuffer& buffer) override;
    void Interrupt() override;
    std::uint64_t Dropped() const override { return m_inner->Dropped(); }
    // True when nothing is read ahead and the wrapped source said it would wait.
    bool WouldWait() override;
    std::uint64_t Skipped() const override { return m_inner->Skipped(); }
    std::uint64_t BytesRead() const override { return m_inner->BytesRead(); }
    std::uint64_t FileBytes() const override { return m_inner->FileBytes(); }

    static constexpr std::size_t kSlotBytes = 65536;

private:
    struct Slot {
        ReceiveResult::Status status = ReceiveResult::Status::Datagram;
        std::size_t bytes = 0;
        std::size_t originalBytes = 0;  // the datagram's length on the wire when cut short
        std::timespec when{};
        bool fresh = false;
    };
    void ReadLoop();
    // Lends the next slot's datagram, as ReceiveInPlace.
    ReceiveResult Lend(const unsigned char*& data);
    // Waits until slot head is free; false when interrupted. tail is the reader's last view of
    // m_tail, read again only when the ring seems full.
    bool WaitForRoom(std::uint64_t head, std::uint64_t& tail);
    // Publishes the slots before head; urgent wakes a sleeping receiver at once.
    void Publish(std::uint64_t head, bool urgent);
    // How many new slots wake a sleeping receiver.
    std::uint64_t WakeSlots() const { return std::max<std::uint64_t>(m_slots.size() / 2, 1); }
    // Waits until a slot beyond m_readPosition was published; false when interrupted.
    bool WaitForData();
    // Hands the slots taken back to the reader; all: now, else when enough of them gathered.
    void Release(bool all = false);
    unsigned char* SlotData(std::uint64_t position) { return m_data.get() + position % m_slots.size() * kSlotBytes; }

    std::unique_ptr<CaptureSource> m_inner;
    std::vector<Slot> m_slots;
    struct Free {
        void operator()(unsigned char* data) const { std::free(data); }
    };
    // kSlotBytes per slot, from calloc: the system's zero pages, so only the pages datagrams
    // reach are ever made resident.
    std::unique_ptr<unsigned char, Free> m_data;
    std::thread m_reader;
    std::string m_message;  // the error of the final slot; written before that slot is published

    // Written rarely (a stop, a thread about to sleep), read often: apart from the positions, so
    // that neither thread's writes at every datagram take this line from the other.
    alignas(64) std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_consumerWaiting{false};
    std::atomic<bool> m_readerWaiting{false};
    std::atomic<std::uint64_t> m_wakeReaderAt{0};  // the released position the waiting reader needs
    std::atomic<std::uint64_t> m_waitingAt{0};     // the receiver's position when it began to sleep
    std::mutex m_mutex;
    std::condition_variable m_dataReady;
    std::condition_variable m_roomReady;

    // Positions count slots since the start and grow without wrapping.
    alignas(64) std::atomic<std::uint64_t> m_head{0};  // published by the reader
    std::atomic<bool> m_innerWouldWait{false};         // written by the reader when it changes
    std::atomic<int> m_readerProcessor{-1};            // where the reader ran last
    alignas(64) std::atomic<std::uint64_t> m_tail{0};  // released by the receiver, a few at a time
    // The receiver's own view: the slot it reads next, the last head it saw, the last release,
    // and whether the slot before m_readPosition is still lent out in place.
    alignas(64) std::uint64_t m_readPosition = 0;
    std::uint64_t m_seenHead = 0;
    std::uint64_t m_released = 0;
    bool m_lent = false;
};
