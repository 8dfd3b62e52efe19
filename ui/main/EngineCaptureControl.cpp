// Forwarding the window's capture calls to the capture engine.
#include "ui/main/EngineCaptureControl.h"

#include <utility>

// Passes capture calls on to one owned engine. Arguments and results go through unchanged, except
// that the two flags are written straight into engine fields and two failure counters are merged
// into one. The factory at the end hides the concrete type, returning each new control as a
// pointer to the interface.
EngineCaptureControl::EngineCaptureControl(RowSink& rows, CaptureEnvironment environment)
    : m_engine(rows, std::move(environment))
{
}

int EngineCaptureControl::Start(int socketProtocol, std::uint32_t receiveMode, int interfaceIndex)
{
    return m_engine.Start(socketProtocol, receiveMode, interfaceIndex);
}

void EngineCaptureControl::Stop()
{
    m_engine.Stop();
}

void EngineCaptureControl::SetFlags(bool autoScroll, bool logging)
{
    m_engine.m_autoScroll = autoScroll;
    m_engine.m_logging = logging;
}

bool EngineCaptureControl::IsRunning() const
{
    return m_engine.IsThreadRunning();
}

std::string EngineCaptureControl::LastError() const
{
    return m_engine.LastError();
}

std::uint64_t EngineCaptureControl::Dropped() const
{
    return m_engine.Dropped();
}

std::uint64_t EngineCaptureControl::Skipped() const
{
    return m_engine.Skipped();
}

std::uint64_t EngineCaptureControl::FailedWrites() const
{
    // Callers see only the sum: 2 failures of one kind and 3 of the other are reported as 5.
    return m_engine.FailedTempWrites() + m_engine.FailedLogWrites();
}

std::function<std::unique_ptr<CaptureControl>(RowSink& rows)> EngineCaptureFactory(CaptureEnvironment environment)
{
    // The lambda owns a copy of the environment and copies it again for each control, so one
    // factory can make several.
    return [environment](RowSink& rows) -> std::unique_ptr<CaptureControl> {
        return std::make_unique<EngineCaptureControl>(rows, environment);
    };
}
