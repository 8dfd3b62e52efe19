// Prints rows as TAB-separated lines and tells the headless run when the row limit or the end is reached.
#include "HeadlessPrinter.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

HeadlessPrinter::HeadlessPrinter(std::FILE* out, std::optional<std::uint64_t> limit)
    : m_out(out), m_limit(limit), m_doneFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_line.reserve(256);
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

// Appends text with every TAB, CR and LF made a space: a break inside a text (a plug-in's summary,
// say) would split the row.
void AppendCleaned(std::string& line, const std::string& text)
{
    const std::size_t start = line.size();
    line.append(text);
    if (!MayHoldBreak(text))
        return;
    char* const begin = line.data() + start;
    const std::size_t length = text.size();
    for (std::size_t i = 0; i < length; ++i) {
        const char c = begin[i];
        begin[i] = c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    }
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
    char digits[24];
    char* const digitsEnd = std::to_chars(digits, digits + sizeof digits, number).ptr;
    m_line.assign(digits, static_cast<std::size_t>(digitsEnd - digits));
    for (const std::string* text : {&row.time, &row.protocol, &row.source, &row.destination, &row.other}) {
        m_line += '\t';
        AppendCleaned(m_line, *text);
    }
    m_line += '\n';
    // Rows come from the receive thread alone, and the run flushes the stream from its own thread
    // only once the receive thread has stopped: the stream's lock would guard nothing here.
    ::fwrite_unlocked(m_line.data(), 1, m_line.size(), m_out);
    m_rows.store(number, std::memory_order_relaxed);
    if (m_limit && number == *m_limit) {
        Flush();
        MarkDone();
    }
    return number;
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
    std::fflush(m_out);
}
