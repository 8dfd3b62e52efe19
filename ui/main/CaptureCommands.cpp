// Starting, stopping, restarting and retrying the capture engine.
#include "ui/main/CaptureCommands.h"

#include <utility>

// Drives the capture engine from two flags: m_capturing is the wish to capture, m_retry a failed
// start still to be repeated. Restart replaces the engine and starts it if wanted; RetryTick then
// tries that same engine again on each call until it runs or the wish is gone.
CaptureCommands::CaptureCommands(CaptureFactory factory) : m_factory(std::move(factory)) {}

CaptureCommands::~CaptureCommands()
{
    StopEngine();
}

void CaptureCommands::StopEngine()
{
    if (m_engine)
        m_engine->Stop();
}

void CaptureCommands::CreateEngine()
{
    // The old engine is stopped and destroyed before the factory runs, so the two never exist
    // together.
    StopEngine();
    m_engine.reset();
    m_engine = m_factory ? m_factory() : nullptr;
}

void CaptureCommands::Start()
{
    // Must be set before Restart, which starts the new engine only when this flag is true.
    m_capturing = true;
    Restart();
    // Set even when the start failed, so Stop stays enabled and can end the retry.
    m_menu = Menu::Started;
}

void CaptureCommands::Stop()
{
    m_capturing = false;
    m_retry = false;
    StopEngine();
    m_menu = Menu::Stopped;
}

void CaptureCommands::Restart()
{
    CreateEngine();
    if (m_engine)
        m_engine->SetFlags(m_autoScroll, m_logging);
    m_retry = false;
    if (!m_capturing || !m_engine)
        return;
    if (m_engine->Start(m_parameters.socketProtocol, m_parameters.receiveMode, m_parameters.interfaceIndex) == 0)
        m_retry = true;
}

bool CaptureCommands::RetryTick()
{
    if (!m_retry)
        return false;
    if (!m_capturing || !m_engine) {
        m_retry = false;
        return false;
    }
    if (m_engine->IsRunning() ||
        m_engine->Start(m_parameters.socketProtocol, m_parameters.receiveMode, m_parameters.interfaceIndex) == 1) {
        m_retry = false;
        return true;
    }
    return false;
}

void CaptureCommands::Exit()
{
    m_retry = false;
    m_capturing = false;
    StopEngine();
}

void CaptureCommands::SetFlags(bool autoScroll, bool logging)
{
    m_autoScroll = autoScroll;
    m_logging = logging;
    if (m_engine)
        m_engine->SetFlags(autoScroll, logging);
}
