// The capture file writers' shared part: the flush timing and the first error.
#include "platform/CaptureFileWriter.h"

#include <system_error>

namespace {

// Times flushes and keeps the first write error for the derived writers: FlushIfDue() calls their
// Flush() once a second has passed since construction or the last NoteFlushed().
std::timespec Now()
{
    std::timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return now;
}

}  // namespace

CaptureFileWriter::CaptureFileWriter(std::string path, Clock clock)
    : m_path(std::move(path)), m_clock(clock ? std::move(clock) : Clock(Now)), m_lastFlush(m_clock())
{
}

bool CaptureFileWriter::FlushIfDue()
{
    const std::timespec now = m_clock();
    // After a flush at 10.9 s, 11.2 s is too early and 11.9 s is due.
    if (now.tv_sec - m_lastFlush.tv_sec < 1 ||
        (now.tv_sec - m_lastFlush.tv_sec == 1 && now.tv_nsec < m_lastFlush.tv_nsec))
        return m_error.empty();
    return Flush();
}

void CaptureFileWriter::Fail(int error)
{
    if (m_error.empty())
        m_error = "cannot write capture file " + m_path + ": " + std::system_category().message(error);
}

void CaptureFileWriter::NoteFlushed()
{
    m_lastFlush = m_clock();
}
