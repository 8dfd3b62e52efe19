// The headless program's row sink: prints each row's six texts, TAB-separated, to standard output.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "capture/RowSink.h"

class TrafficCounter;

class HeadlessPrinter : public RowSink {
public:
    // Prints to out; after limit rows (when set) it prints no more and reports that it is done.
    HeadlessPrinter(std::FILE* out, std::optional<std::uint64_t> limit);
    ~HeadlessPrinter() override;

    std::uint64_t AppendRow(const RowTexts& row, bool autoScroll,
                            const std::function<void(std::uint64_t number)>& beforeAppend) override;
    void CaptureEnded(const CaptureEnd& end) override;
    // The capture waits for traffic: the rows printed so far go out, so a live capture or a pipe
    // shows each row as it arrives.
    void Idle() override { Flush(); }

    // Waits until the row limit is reached or the capture ended, at most timeoutMs; true when done.
    bool WaitDone(int timeoutMs);
    // A descriptor that becomes readable once done (for poll() beside other descriptors), or -1.
    int DoneDescriptor() const { return m_doneFd; }
    // How the capture ended, once it did on its own.
    std::optional<CaptureEnd> Ended() const;
    std::uint64_t Rows() const { return m_rows.load(); }
    // The errno of the write that failed on the output (EPIPE once its reader has gone), or 0.
    // The printer is done then, and writes nothing more.
    int OutputError() const { return m_outputError.load(); }
    // Every printed row is also counted into counter (--stats), on the receive thread; null: none.
    // Set before the capture starts; read the counter once it stopped.
    void CountInto(TrafficCounter* counter) { m_counter = counter; }
    // Hands every row to the stream and flushes it: only on the receive thread, or once it stopped.
    void Flush();

private:
    void MarkDone();
    // Hands the gathered rows to the stream.
    void WriteBuffered();
    // Notes a failed write on the output and ends the printing.
    void OutputFailed(int error);

    std::FILE* m_out;
    TrafficCounter* m_counter = nullptr;
    std::optional<std::uint64_t> m_limit;
    std::atomic<std::uint64_t> m_rows{0};
    std::atomic<int> m_outputError{0};
    // Rows gathered and handed to the stream a block at a time.
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    bool m_done = false;
    std::optional<CaptureEnd> m_end;
    int m_doneFd = -1;  // an eventfd, signalled by MarkDone
};
