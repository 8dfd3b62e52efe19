// CaptureEnding: the receive loop's end, with the grace time a stop leaves the plug-ins.
#include "capture/CaptureEnding.h"

#include <utility>

void CaptureEnding::SourceDone(std::optional<CaptureEnd> end)
{
    if (m_sourceDone)
        return;
    m_sourceDone = true;
    m_end = std::move(end);
    if (!m_end)
        m_stopBy = std::chrono::steady_clock::now() + kStopGrace;
}

bool CaptureEnding::Over(bool nothingWaiting) const
{
    return m_sourceDone && (nothingWaiting || (m_stopBy && std::chrono::steady_clock::now() > *m_stopBy));
}
