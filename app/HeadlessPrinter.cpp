// Prints rows as TAB-separated lines and tells the headless run when the row limit or the end is reached.
#include "app/HeadlessPrinter.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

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

namespace {

// Whether text may hold a TAB, LF or CR (9, 10, 13): true when a byte below 14 occurs, looked
// for eight bytes at a time.
bool MayHoldBreak(std::string_view text)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (((word - kOnes * 14) & ~word & kHighBits) != 0)
            return true;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) < 14)
            return true;
    return false;
}

// Copies text to at with every TAB, CR and LF made a space: a break inside a text (a plug-in's
// summary, say) would split the row. Returns the end of the copy.
char* PutCleaned(char* at, const std::string& text)
{
    std::memcpy(at, text.data(), text.size());
    if (MayHoldBreak(text)) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = at[i];
            at[i] = c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
        }
    }
    return at + text.size();
}

}  // namespace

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
        needed += text->size();
    if (m_used + needed > m_buffer.size()) {
        WriteBuffered();
        if (needed > m_buffer.size())
            m_buffer.resize(needed);
    }
    char* at = m_buffer.data() + m_used;
    at = std::to_chars(at, at + 24, number).ptr;
    for (const std::string* text : texts) {
        *at++ = '\t';
        at = PutCleaned(at, *text);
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
    if (m_used > 0)
        ::fwrite_unlocked(m_buffer.data(), 1, m_used, m_out);
    m_used = 0;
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
    std::fflush(m_out);
}
