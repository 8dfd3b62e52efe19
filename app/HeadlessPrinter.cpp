// Prints rows as TAB-separated lines and tells the headless run when the row limit or the end is reached.
#include "app/HeadlessPrinter.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "packet/TerminalText.h"
#include "stats/TrafficCounter.h"

HeadlessPrinter::HeadlessPrinter(std::FILE* out, std::optional<std::uint64_t> limit)
    : m_out(out), m_limit(limit), m_buffer(kBufferBytes), m_doneFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

HeadlessPrinter::~HeadlessPrinter()
{
    Flush();
    if (m_doneFd >= 0)
        ::close(m_doneFd);
}

std::uint64_t HeadlessPrinter::AppendRow(const RowTexts& row, bool autoScroll,
                                         const std::function<void(std::uint64_t number)>& beforeAppend)
{
    (void)autoScroll;
    std::uint64_t number = m_rows.load(std::memory_order_relaxed) + 1;
    if (m_limit && number > *m_limit)
        return number;  // past the limit: the run is ending, nothing more is listed or stored
    if (beforeAppend)
        beforeAppend(number);
    if (m_counter != nullptr)
        m_counter->Add(row.protocol, row.source, row.destination, row.bytes, row.timeNs);
    const std::string* const texts[] = {&row.time, &row.protocol, &row.source, &row.destination, &row.other};
    std::size_t needed = 24 + std::size(texts);  // the number, the TABs and the line end
    for (const std::string* text : texts)
        needed += EscapedSizeBound(text->size());
    if (m_used + needed > m_buffer.size()) {
        WriteBuffered();
        if (needed > m_buffer.size())
            m_buffer.resize(needed);
    }
    char* at = m_buffer.data() + m_used;
    at = std::to_chars(at, at + 24, number).ptr;
    for (const std::string* text : texts) {
        *at++ = '\t';
        // A TAB or line break inside a text would split the row, a control byte would reach the
        // terminal: they are escaped (a row of plain ASCII is only scanned and copied).
        at = PutEscaped(at, *text);
    }
    *at++ = '\n';
    m_used = static_cast<std::size_t>(at - m_buffer.data());
    m_rows.store(number, std::memory_order_relaxed);
    if (m_limit && number == *m_limit) {
        Flush();
        MarkDone();
    }
    return number;
}

void HeadlessPrinter::WriteBuffered()
{
    // Rows come from the receive thread alone, and the run flushes from its own thread only once
    // the receive thread has stopped: the stream's lock would guard nothing here.
    if (m_used > 0 && m_outputError.load(std::memory_order_relaxed) == 0) {
        errno = 0;
        if (::fwrite_unlocked(m_buffer.data(), 1, m_used, m_out) != m_used)
            OutputFailed(errno != 0 ? errno : EIO);
    }
    m_used = 0;
}

void HeadlessPrinter::OutputFailed(int error)
{
    int none = 0;
    if (m_outputError.compare_exchange_strong(none, error))
        MarkDone();
}

void HeadlessPrinter::CaptureEnded(const CaptureEnd& end)
{
    Flush();
    {
        std::lock_guard lock(m_mutex);
        m_end = end;
    }
    MarkDone();
}

void HeadlessPrinter::MarkDone()
{
    std::lock_guard lock(m_mutex);
    m_done = true;
    m_doneChanged.notify_all();
    if (m_doneFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_doneFd, &one, sizeof one);
    }
}

bool HeadlessPrinter::WaitDone(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_doneChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done; });
}

std::optional<CaptureEnd> HeadlessPrinter::Ended() const
{
    std::lock_guard lock(m_mutex);
    return m_end;
}

void HeadlessPrinter::Flush()
{
    WriteBuffered();
    if (m_outputError.load(std::memory_order_relaxed) != 0)
        return;
    errno = 0;
    if (std::fflush(m_out) != 0)
        OutputFailed(errno != 0 ? errno : EIO);
}
