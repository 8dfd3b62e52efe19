// A RowSink for engine tests: numbers rows like the row store, keeps them and the end reports, and waits for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "capture/RowSink.h"

class RecordingRowSink : public RowSink {
public:
    struct Row {
        std::uint64_t number = 0;
        RowTexts texts;
        bool autoScroll = false;
    };

    std::uint64_t AppendRow(const RowTexts& row, bool autoScroll,
                            const std::function<void(std::uint64_t number)>& beforeAppend) override
    {
        std::lock_guard lock(m_mutex);
        const std::uint64_t number = m_rows.size() + 1;
        if (beforeAppend)
            beforeAppend(number);
        m_rows.push_back({number, row, autoScroll});
        m_changed.notify_all();
        return number;
    }

    void CaptureEnded(const CaptureEnd& end) override
    {
        std::lock_guard lock(m_mutex);
        m_ends.push_back(end);
        m_changed.notify_all();
    }

    std::vector<Row> Rows() const
    {
        std::lock_guard lock(m_mutex);
        return m_rows;
    }
    std::vector<CaptureEnd> Ends() const
    {
        std::lock_guard lock(m_mutex);
        return m_ends;
    }

    // Waits generously until done holds for the rows so far; false when it never did.
    bool WaitForRows(const std::function<bool(const std::vector<Row>&)>& done) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return done(m_rows); });
    }
    bool WaitForEnd() const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return !m_ends.empty(); });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Row> m_rows;
    std::vector<CaptureEnd> m_ends;
};
