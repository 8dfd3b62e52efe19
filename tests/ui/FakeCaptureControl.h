// A capture engine stand-in for window tests: records calls and fails starts while told to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/main/CaptureControl.h"

// Shared by every engine a factory makes, so a test sees the whole history across restarts.
struct FakeCaptureLog {
    int enginesMade = 0;
    int startCalls = 0;
    int stopCalls = 0;
    int running = 0;        // engines whose capture runs now
    int maxRunning = 0;     // most captures that ever ran at once
    bool failStarts = false;
    bool lastAutoScroll = true;
    bool lastLogging = true;
    int lastInterfaceIndex = -1;
    std::uint64_t bytesRead = 0;  // a replay's progress as the engine would report it
    std::uint64_t fileBytes = 0;
};

class FakeCaptureControl : public CaptureControl {
public:
    explicit FakeCaptureControl(std::shared_ptr<FakeCaptureLog> log) : m_log(std::move(log)) { ++m_log->enginesMade; }
    ~FakeCaptureControl() override { Stop(); }

    int Start(int, std::uint32_t, int interfaceIndex) override
    {
        ++m_log->startCalls;
        m_log->lastInterfaceIndex = interfaceIndex;
        if (m_running)
            return 1;
        if (m_log->failStarts)
            return 0;
        m_running = true;
        ++m_log->running;
        if (m_log->running > m_log->maxRunning)
            m_log->maxRunning = m_log->running;
        return 1;
    }
    void Stop() override
    {
        ++m_log->stopCalls;
        if (m_running) {
            m_running = false;
            --m_log->running;
        }
    }
    void SetFlags(bool autoScroll, bool logging) override
    {
        m_log->lastAutoScroll = autoScroll;
        m_log->lastLogging = logging;
    }
    bool IsRunning() const override { return m_running; }
    std::string LastError() const override { return m_log->failStarts ? "no address at interface index" : ""; }
    std::uint64_t Dropped() const override { return 0; }
    std::uint64_t BytesRead() const override { return m_log->bytesRead; }
    std::uint64_t FileBytes() const override { return m_log->fileBytes; }

private:
    std::shared_ptr<FakeCaptureLog> m_log;
    bool m_running = false;
};

inline CaptureFactory FakeCaptureFactory(const std::shared_ptr<FakeCaptureLog>& log)
{
    return [log] { return std::make_unique<FakeCaptureControl>(log); };
}
