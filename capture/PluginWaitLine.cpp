// PluginWaitLine: datagrams go into the plug-in pipeline in arrival order and are finished in it.
#include "capture/PluginWaitLine.h"

#include <utility>

#include "packet/CPacket.h"
#include "packet/PluginPipeline.h"
#include "platform/CaptureSource.h"

// Process parks a datagram in the pipeline and its record in m_waiting, FrontDue says whether to
// receive more or finish the oldest, and Finish completes that one with its plug-in result. Both
// queues hold the same datagrams, except that Finish shortens m_waiting at once while the pipeline
// keeps its entry, and so the bytes, until DropFinished. DropFinished must therefore run before
// FrontDue or Finish looks at the front again; calling it with nothing finished does nothing.
void PluginWaitLine::DropFinished()
{
    if (m_dropPending) {
        m_pipeline->Pop();
        m_dropPending = false;
    }
}

bool PluginWaitLine::Empty() const
{
    return m_pipeline == nullptr || m_pipeline->Size() == 0;
}

PluginWaitLine::Due PluginWaitLine::FrontDue(bool sourceDone, CaptureSource& source)
{
    if (Empty())
        return Due::Not;
    if (sourceDone)
        return Due::Idle;
    if (m_pipeline->Full() || m_pipeline->FrontReady())
        return Due::Ready;
    // A datagram alone never waits for a batch to fill.
    return source.WouldWait() ? Due::Idle : Due::Not;
}

DatagramAtHand PluginWaitLine::Finish(CPacket& packet, bool idle)
{
    if (idle)
        m_pipeline->Flush();
    PluginResult result;
    DatagramAtHand finished = m_waiting.front().received;
    // Process cleared the stored datagram, so the pipeline supplies the bytes here along with the
    // result.
    m_pipeline->Front(result, finished.datagram);
    m_dropPending = true;
    // The packet's record (an earlier datagram's, finished) is kept for a later one.
    packet.SwapRecord(m_waiting.front().record);
    m_spare.push_back(std::move(m_waiting.front().record));
    m_waiting.pop_front();
    packet.FinishProcess(finished.datagram, finished.logging, std::move(result));
    return finished;
}

bool PluginWaitLine::Process(CPacket& packet, const DatagramAtHand& received)
{
    if (m_pipeline == nullptr) {
        packet.Process(received.datagram, received.logging, received.when, received.wireBytes);
        return true;
    }
    packet.ProcessUntilPlugin(received.datagram, received.when, received.wireBytes);
    if (m_pipeline->Add(received.datagram) == PluginPipeline::Added::Added) {
        Waiting& waiting = m_waiting.emplace_back();
        if (m_spare.empty()) {
            waiting.record = std::make_unique<DatagramRecord>();
        } else {
            waiting.record = std::move(m_spare.back());
            m_spare.pop_back();
        }
        // The packet leaves its half-done record here and takes the spare or new one, so it can
        // process the next datagram meanwhile.
        packet.SwapRecord(waiting.record);
        waiting.received = received;
        waiting.received.datagram = Datagram();
        return false;
    }
    packet.FinishProcess(received.datagram, received.logging, PluginResult());
    return true;
}
