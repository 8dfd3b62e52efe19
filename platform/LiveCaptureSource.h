// A capture source reading the datagrams the capture helper forwards over its socket pair, woken by an eventfd on Interrupt.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/CaptureBatchReader.h"
#include "platform/CaptureSource.h"

class LiveCaptureSource : public CaptureSource {
public:
    // Takes ownership of channel (this end of the helper's SOCK_SEQPACKET pair) and of the helper
    // process helper (-1 when there is none to reap). Valid() is false when the wake-up descriptor
    // could not be made; the channel is closed then too.
    LiveCaptureSource(int channel, pid_t helper);
    // Closing the channel tells the helper to end; it is reaped here (killed if it lingers).
    ~LiveCaptureSource() override;
    LiveCaptureSource(const LiveCaptureSource&) = delete;
    LiveCaptureSource& operator=(const LiveCaptureSource&) = delete;

    bool Valid() const { return m_channel >= 0 && m_wakeFd >= 0; }
    pid_t HelperPid() const { return m_helper; }

    ReceiveResult Receive(unsigned char* buffer, std::size_t capacity) override;
    void Interrupt() override;
    bool WouldWait() override;
    // Datagrams the kernel dropped since the helper opened the socket, as it last reported.
    std::uint64_t Dropped() const override { return m_dropped.load(); }

private:
    // Takes the next message if one is waiting; false when none was (result.message says why on failure).
    bool NextMessage(ReceiveResult& result);
    // Why the channel ended: the helper's exit, when it can be told.
    std::string HelperEnded();

    std::vector<unsigned char> m_message;  // the message whose records are being handed out
    CaptureBatchReader m_reader;
    int m_channel = -1;
    int m_wakeFd = -1;
    pid_t m_helper = -1;
    bool m_reaped = false;
    std::atomic<bool> m_interrupted{false};
    std::atomic<std::uint64_t> m_dropped{0};
};
