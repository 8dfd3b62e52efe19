// The capture engine behind the window's CaptureControl interface.
#pragma once

#include <functional>
#include <memory>

#include "capture/CCaptureEngine.h"
#include "ui/main/CaptureControl.h"

// Holds a capture engine by value and presents it through the abstract control, so code written
// against the interface need not know the engine's type. The engine is built together with the
// control, from the row sink and the environment, and destroyed with it. The queries store nothing
// here: each one asks the engine again.
class EngineCaptureControl : public CaptureControl {
public:
    EngineCaptureControl(RowSink& rows, CaptureEnvironment environment);

    int Start(int socketProtocol, std::uint32_t receiveMode, int interfaceIndex) override;
    void Stop() override;
    void SetFlags(bool autoScroll, bool logging) override;
    bool IsRunning() const override;
    std::string LastError() const override;
    std::uint64_t Dropped() const override;
    std::uint64_t Skipped() const override;
    std::uint64_t FailedWrites() const override;
    std::uint64_t BytesRead() const override { return m_engine.SourceBytesRead(); }
    std::uint64_t FileBytes() const override { return m_engine.SourceFileBytes(); }

private:
    CCaptureEngine m_engine;
};

// The window's engine factory: capture engines with the given environment.
std::function<std::unique_ptr<CaptureControl>(RowSink& rows)> EngineCaptureFactory(CaptureEnvironment environment);
