// The program's side of the memory shared with the plug-in runner: the requests ring it writes and the answers ring of the current runner.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocols/PluginRunnerMessages.h"

class PluginBatchRing {
public:
    PluginBatchRing() = default;
    ~PluginBatchRing();
    PluginBatchRing(const PluginBatchRing&) = delete;
    PluginBatchRing& operator=(const PluginBatchRing&) = delete;

    // Creates the requests ring (zero-filled) unless it exists; false when memory could not be had.
    bool OpenRequests();
    // Also creates a fresh answers ring whose counters start at sequence, for a runner to be started.
    bool PrepareRunner(std::uint32_t sequence);
    // Descriptors for the runner: the requests ring opened read-only, and the answers ring.
    int RequestsReadOnlyFd() const { return m_requestsReadOnly; }
    int AnswersFd() const { return m_answersFd; }

    RingRequestControl& Requests() const { return *reinterpret_cast<RingRequestControl*>(m_requests); }
    RingRequest& Request(std::uint32_t sequence) const
    {
        return *reinterpret_cast<RingRequest*>(m_requests + RingRequestOffset(sequence % kRingSlots));
    }
    char* Datagram(std::uint32_t sequence) const
    {
        return m_requests + RingDatagramOffset(sequence % kRingSlots);
    }
    RingAnswerControl& Answers() const { return *reinterpret_cast<RingAnswerControl*>(m_answers); }
    const RingAnswer& Answer(std::uint32_t sequence) const
    {
        return *reinterpret_cast<const RingAnswer*>(m_answers + RingAnswerOffset(sequence % kRingSlots));
    }

private:
    void DropAnswers();

    char* m_requests = nullptr;
    int m_requestsFd = -1;
    int m_requestsReadOnly = -1;
    char* m_answers = nullptr;
    int m_answersFd = -1;
};
