// How the receive thread ends: whether anything more is received, why the capture ended, and the stop's grace time.
#pragma once

#include <chrono>
#include <optional>

#include "capture/RowSink.h"

class CaptureEnding {
public:
    // After a stop, datagrams still waiting for their plug-ins are finished for at most this long.
    static constexpr std::chrono::seconds kStopGrace{1};

    // Nothing more is received: the capture was stopped (no end), or the source ended for the
    // reason given. The first call counts.
    void SourceDone(std::optional<CaptureEnd> end = std::nullopt);
    bool IsSourceDone() const { return m_sourceDone; }
    // The capture ends at once, for this reason (a capture file that cannot be written, the row limit).
    void EndNow(CaptureEnd end) { m_end = std::move(end); }
    // Whether the loop is over: nothing more is received and nothing waits, or a stop's grace ran out.
    bool Over(bool nothingWaiting) const;

    // Why the capture ended on its own; none after a stop.
    std::optional<CaptureEnd>& End() { return m_end; }

private:
    bool m_sourceDone = false;
    std::optional<CaptureEnd> m_end;
    std::optional<std::chrono::steady_clock::time_point> m_stopBy;
};
