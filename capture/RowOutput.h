// The rows of the receive thread: listed at once, or stored and listed in order on a listing thread, with the purges.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "capture/DatagramAtHand.h"
#include "capture/RowLister.h"
#include "capture/RowSink.h"

class CPacket;
class DatagramRing;
class PacketStore;

class RowOutput {
public:
    // folder (not owned; null stores nothing) counts its failed writes in failedTempWrites.
    RowOutput(RowSink& sink, PacketStore* folder, std::shared_ptr<std::atomic<std::uint64_t>> failedTempWrites);
    RowOutput(const RowOutput&) = delete;
    RowOutput& operator=(const RowOutput&) = delete;
    ~RowOutput();

    // Every processed datagram's bytes count toward the next purge, listed or not.
    void Count(std::uint32_t bytes) { m_sincePurge += bytes; }
    // Fills the row of the accepted datagram in packet; the address texts look their names up.
    void Fill(CPacket& packet, const DatagramAtHand& accepted);
    // Hands the row Fill made on: appended at once, or (once anything is stored) through the
    // listing thread, with its file for the store and the purge that its bytes set off.
    void Hand(CPacket& packet, const DatagramAtHand& accepted, bool autoScroll);
    // The thread is about to wait for traffic: the rows go over now, and the sink's Idle follows them.
    void Idle();
    // Lists every row handed on, then ends the listing thread; the store gets every file.
    void Finish();

private:
    // What the receive thread would have done for entry, done on the listing thread.
    void List(RowLister::Entry& entry);

    RowSink& m_sink;
    PacketStore* const m_folder;
    std::shared_ptr<std::atomic<std::uint64_t>> m_failedTempWrites;
    // Once the first row is stored, the store's work and the appending go to a listing thread,
    // every later row with them, so that rows keep their order.
    std::optional<RowLister> m_lister;
    // The listing thread's files not yet in the store (with a cap); made with the first of them.
    std::unique_ptr<DatagramRing> m_ring;
    RowTexts m_row;  // kept, so that its strings keep their room from one row to the next
    std::uint64_t m_sincePurge = 0;  // bytes processed since the thread started or the last purge
    // The row Fill made: the listing thread's entry, or null for m_row; and whether it is stored.
    RowLister::Entry* m_entry = nullptr;
    bool m_store = false;
};
