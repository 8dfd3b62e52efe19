// The datagrams that wait for their plug-in on the receive thread, each with its record kept aside.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "capture/DatagramAtHand.h"
#include "packet/DatagramRecord.h"

class CaptureSource;
class CPacket;
class PluginPipeline;

// With a pipeline, a datagram whose protocol has a plug-in waits for it while the next ones are
// received and processed; every datagram after it waits too, so rows stay in arrival order.
// Without one, every datagram is processed whole at once.
class PluginWaitLine {
public:
    // pipeline is not owned; null: no datagram ever waits.
    explicit PluginWaitLine(PluginPipeline* pipeline) : m_pipeline(pipeline) {}

    // Drops the datagram Finish handed out last from the pipeline; its bytes are gone after this.
    void DropFinished();
    bool Empty() const;

    // When the oldest waiting datagram is finished next.
    enum class Due {
        Not,    // receive the next datagram first
        Ready,  // its result is in, or the pipeline has no room left
        Idle,   // nothing else comes soon (or nothing more at all): the batch goes out as it is
    };
    // sourceDone: nothing more is received. Asks source whether it would wait only when needed.
    Due FrontDue(bool sourceDone, CaptureSource& source);
    // Finishes the oldest waiting datagram in packet (its record swapped back in) and says what it
    // was; its bytes stay valid until DropFinished. idle hands the datagrams added so far on first.
    DatagramAtHand Finish(CPacket& packet, bool idle);

    // Processes a received datagram in packet: whole, or up to its plug-in step when it has to wait
    // (then its record is kept aside here and false is returned).
    bool Process(CPacket& packet, const DatagramAtHand& received);

private:
    struct Waiting {
        std::unique_ptr<DatagramRecord> record;  // what processing set before the plug-in step
        DatagramAtHand received;                 // its bytes are the pipeline's copy, not kept here
    };

    PluginPipeline* m_pipeline;
    std::deque<Waiting> m_waiting;  // in step with the pipeline's datagrams
    // Records of finished datagrams, given to the packet again for later ones: their strings keep their room.
    std::vector<std::unique_ptr<DatagramRecord>> m_spare;
    bool m_dropPending = false;     // the pipeline's oldest datagram was finished: drop it next
};
