// RowOutput: fills each accepted datagram's row and hands it to the sink, storing its file on the way.
#include "capture/RowOutput.h"

#include <string>
#include <utility>

#include "capture/DatagramRing.h"
#include "capture/PacketStore.h"
#include "packet/CPacket.h"

RowOutput::RowOutput(RowSink& sink, PacketStore* folder, std::shared_ptr<std::atomic<std::uint64_t>> failedTempWrites)
    : m_sink(sink), m_folder(folder), m_failedTempWrites(std::move(failedTempWrites))
{
}

RowOutput::~RowOutput()
{
    Finish();
}

void RowOutput::Finish()
{
    m_lister.reset();
    m_ring.reset();
}

void RowOutput::List(RowLister::Entry& entry)
{
    if (entry.idle) {
        // The capture waits for traffic: the store holds the files from now on, and writes them
        // once it has been quiet.
        if (m_ring)
            m_ring->HandOver();
        m_sink.Idle();
        return;
    }
    if (!entry.store) {
        m_sink.AppendRow(entry.row, entry.autoScroll, {});
    } else if (entry.holdUpTo > 0) {
        // With a cap, the file waits in the ring, which the purges mostly empty before it is
        // handed on. It is added under the row store's lock, so a Clear cannot fall between
        // numbering and adding.
        if (!m_ring)
            m_ring = std::make_unique<DatagramRing>(*m_folder, m_failedTempWrites);
        m_sink.AppendRow(entry.row, entry.autoScroll, [&](std::uint64_t number) {
            m_ring->Add(number, entry.row.time, entry.bytes, entry.when, m_folder->Clears(), entry.holdUpTo);
        });
        m_ring->Trim();
    } else {
        if (m_ring)
            m_ring->HandOver();  // the files keep their order in the store
        // The file is queued under the row store's lock, so a Clear cannot fall between
        // numbering and queueing.
        m_sink.AppendRow(entry.row, entry.autoScroll, [&](std::uint64_t number) {
            if (!m_folder->QueueBytes(PacketStore::FileName(number, entry.row.time), entry.bytes, m_failedTempWrites,
                                      entry.holdUpTo, entry.when))
                m_failedTempWrites->fetch_add(1, std::memory_order_relaxed);
        });
    }
    if (entry.purgeBytes > 0) {
        if (m_ring)
            m_ring->Purge(entry.purgeBytes);
        else
            m_folder->QueuePurge(entry.purgeBytes);
    }
}

void RowOutput::Idle()
{
    if (!m_lister) {
        m_sink.Idle();
        return;
    }
    RowLister::Entry& entry = m_lister->Next();
    entry.idle = true;
    m_lister->Commit();
    // The rows go over now, and the sink's Idle follows them there. The thread does not wait
    // until they are listed: live, a wait here went with far more drops.
    m_lister->Flush();
}

void RowOutput::Fill(CPacket& packet, const DatagramAtHand& accepted)
{
    m_store = m_folder != nullptr && packet.Settings().tempFile;
    if (m_store && !m_lister)
        m_lister.emplace([this](RowLister::Entry& entry) { List(entry); });
    m_entry = m_lister ? &m_lister->Next() : nullptr;
    RowTexts& texts = m_entry != nullptr ? m_entry->row : m_row;
    texts.time.assign(packet.Time());
    texts.protocol.assign(packet.Protocol());
    texts.source = packet.LookUpSourceText();
    texts.destination = packet.LookUpDestinationText();
    texts.other.assign(packet.Other());
    texts.bytes = accepted.wireBytes;
    texts.timeNs = static_cast<std::int64_t>(accepted.when.tv_sec) * 1'000'000'000 + accepted.when.tv_nsec;
}

void RowOutput::Hand(CPacket& packet, const DatagramAtHand& accepted, bool autoScroll)
{
    if (m_entry == nullptr) {
        m_sink.AppendRow(m_row, autoScroll, {});
        return;
    }
    RowLister::Entry& entry = *m_entry;
    m_entry = nullptr;
    entry.autoScroll = autoScroll;
    entry.idle = false;
    entry.store = m_store;
    entry.when = accepted.when;
    entry.purgeBytes = 0;
    if (m_store) {
        entry.bytes.assign(accepted.datagram.Chars());
        const std::int64_t cap = PacketStore::CapFromSetting(packet.Settings().tempFileMaxSZ);
        // While a purge may come, the store holds the file in memory, so a file the next purge
        // deletes is never written. Between two purges it holds at most the cap's worth of
        // files plus the newest file the last purge spared and the datagram that sets off the next.
        entry.holdUpTo = cap > 0 ? static_cast<std::uint64_t>(cap) + 2 * kReceiveBufferSize : 0;
        if (cap > 0 && m_sincePurge >= static_cast<std::uint64_t>(cap)) {
            entry.purgeBytes = m_sincePurge;
            m_sincePurge = 0;
        }
    }
    m_lister->Commit();
}
